// The cipher words of a ranked solve, read as puzzles are printed.
//
// Unlike the console's reading (words/cipher_words.h), which takes every
// blank-separated token as a word:
//  - a token is split into words at every character other than a letter
//    or an apostrophe, as the ranking scores it (FIRST-AID is two words),
//    so that a token without letters (-, --, ...) is no word at all, to be
//    matched or left unmatched;
//  - a word of the attribution (words/attribution.h) may be a dictionary
//    word or a name, and the quotation's words alone are kept apart too,
//    for a search that leaves the attribution to the ranking; its initials
//    are no words of the search (the ranking gives each the likeliest
//    letter left, see TextScorer).
#ifndef QB_RANKING_RANKED_WORDS_H_
#define QB_RANKING_RANKED_WORDS_H_

#include <memory>
#include <string_view>
#include <vector>

#include "base/lazy.h"
#include "words/cipher_words.h"
#include "words/name_list.h"
#include "words/word_lists.h"

namespace qb {

struct RankedWords {
  std::unique_ptr<CipherWords> words;
  // The words of words->order outside the attribution, in the same order;
  // empty when the text has no attribution.
  std::vector<const Word*> quotation;
};

// `names` is read only for a text with an attribution, whose words may
// match names: a text without one never waits for the list to be read.
// REQUIRES: the tables and names outlive the result.
RankedWords parseRankedCryptogram(std::string_view text, const WordTables& tables,
                                  const Lazy<NameList>& names);

}  // namespace qb

#endif  // QB_RANKING_RANKED_WORDS_H_
