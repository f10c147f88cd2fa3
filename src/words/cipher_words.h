// A cryptogram split into cipher words, as every search of it begins.
//
// The text is upper-cased and split into tokens at blanks (see isBlank in characters.h); each
// token keeps its letters A-Z and apostrophes and becomes a cipher word with
// its candidates.
#ifndef QB_WORDS_CIPHER_WORDS_H_
#define QB_WORDS_CIPHER_WORDS_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "words/characters.h"
#include "words/word.h"
#include "words/word_table.h"

namespace qb {

// A cryptogram split into cipher words: its upper text, its words in input
// order, and the same words in the order the key search takes them (fewest
// candidates first, ties in input order). Not movable: `order` points into
// `words`, and the words into `cache`.
struct CipherWords {
  CipherWords() = default;
  CipherWords(const CipherWords&) = delete;
  CipherWords& operator=(const CipherWords&) = delete;

  std::string upper;
  CandidateCache cache;
  std::vector<Word> words;
  std::vector<const Word*> order;
};

// Builds the cipher words of an upper-cased text. A text without tokens gives
// no words. REQUIRES: the tables outlive the result.
std::unique_ptr<CipherWords> parseUpperText(std::string upper, const WordTable& words,
                                            const WordTable& contractionWords);
// The same for any text, upper-cased first.
std::unique_ptr<CipherWords> parseCryptogram(std::string_view text, const WordTable& words,
                                             const WordTable& contractionWords);

}  // namespace qb

#endif  // QB_WORDS_CIPHER_WORDS_H_
