// The score of a decoding of one cryptogram under a language model.
//
// The text is split into words at every character other than a letter or an
// apostrophe (a word without letters is passed over). A sentence ends after a word followed by '.',
// '!' or '?', and at the end of the text. The score of a decoding is the sum, in order, of each
// word's score after the two words before it in its sentence, and of each sentence's end after its
// last two words. A word that the word model does not know, or that holds an undecided letter, gets
// the letter model's score, and the words after it are scored as if it began the history anew.
//
// Scores of words and of word triples are memoised for the life of the
// scorer: the keys of one search share most of their words. Not safe to use
// from several threads (the model is).
#ifndef QB_RANK_TEXT_SCORER_H_
#define QB_RANK_TEXT_SCORER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rank/language_model.h"
#include "solver/key.h"

namespace qb {

class TextScorer {
 public:
  // REQUIRES: model outlives the scorer.
  TextScorer(const LanguageModel& model, std::string_view upperText);

  struct Token {
    std::string cipher;  // letters and apostrophes
    uint32_t letters;    // bit c: cipher letter c occurs
    bool endsSentence;
  };
  [[nodiscard]] const std::vector<Token>& tokens() const { return tokens_; }
  // Bit c: cipher letter c occurs in the text.
  [[nodiscard]] uint32_t letters() const { return letters_; }

  // A word as scored: its id in the word model (kNoWord for a word it does
  // not know or that holds a '*') and its score without history.
  struct WordInfo {
    LanguageModel::WordId id;
    double alone;
  };
  // REQUIRES: word is upper-case letters, apostrophes and '*'.
  const WordInfo& word(std::string_view word);

  // The score of the text decoded by the key ('*' where it decides nothing).
  double score(const Key::Table& key);

  // The key with the undecided letters of the text filled one at a time,
  // each time with the cipher and plain letter (one the key does not use
  // yet) that raise the score most, as long as one does; and the score of
  // its decoding.
  struct Filled {
    Key::Table key;
    double score;
  };
  Filled fill(const Key::Table& key);

  // The decoding of a token under a key, '*' where it decides nothing.
  static void decode(const Token& token, const Key::Table& key, std::string* out);

 private:
  double triple(LanguageModel::WordId word, LanguageModel::WordId previous,
                LanguageModel::WordId beforePrevious);
  void wordsOf(const Key::Table& key, std::vector<const WordInfo*>* out);
  // Word i's score after its history, and its sentence's end if it ends one.
  double contribution(size_t i, const std::vector<const WordInfo*>& words);
  double total(const std::vector<const WordInfo*>& words);

  const LanguageModel& model_;
  std::vector<Token> tokens_;
  uint32_t letters_ = 0;
  std::unordered_map<std::string, WordInfo> known_;
  std::vector<const WordInfo*> words_;
  std::unordered_map<uint64_t, double> triples_;
  std::string scratch_;
};

}  // namespace qb

#endif  // QB_RANK_TEXT_SCORER_H_
