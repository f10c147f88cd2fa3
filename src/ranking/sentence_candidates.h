// The decodings a close call puts to the sentence model.
//
// The ranker's likeliest few whole decodings often all share the word
// that is wrong: where a letter occurs in one word only (FALL or CALL,
// STAND UP or STAND BY), the 3-gram prefers the commoner word and the
// right one ranks tenth or further, past the decodings that differ from
// the first elsewhere. So besides the first few, the sentence model reads
// variants of the first decoding:
//   - the ranker's other decodings that differ from the first in few
//     cipher letters, likeliest first;
//   - for each letter that only words neither the word model nor the
//     dictionary know hold (a name, above all), the first decoding with
//     that letter given each plain letter the key leaves free, since the
//     3-gram cannot tell one spelling of a name it does not know from
//     another.
// The model reads texts that share a beginning once, so a variant costs
// what it reads past the longest beginning it shares with one before it:
// variants are taken, likeliest first, while the characters so read stay
// within a budget. The model's time goes with the positions it runs, so
// all that a solve reads stays within a total too, which only a long
// text's close call meets: there the ranker's last likeliest are left out
// after the variants.
#ifndef QB_RANKING_SENTENCE_CANDIDATES_H_
#define QB_RANKING_SENTENCE_CANDIDATES_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scoring/ranker.h"
#include "scoring/text_scorer.h"

namespace qb {

// Chosen by measuring: bench/cli_accuracy.cpp prints what each choice
// gives with the sentence model. Variants in more letters than one, or a
// larger budget, read more for no better ranking.
struct CandidateWeights {
  // How many of the ranker's likeliest decodings are read whatever they cost.
  size_t first = 4;
  // The ranker's other decodings read differ from the first in at most
  // this many cipher letters.
  size_t letters = 1;
  // Variants are read while the characters read past a shared beginning
  // stay within this many times the text's length.
  double budget = 2.0;
  // and within this many characters, whatever the text's length: a long
  // text's close call costs enough already.
  double most = 120;
  // Whether letters held only by unknown words get every free plain letter.
  bool fills = true;
  // All the characters read, the first decoding's and those of each other
  // past its shared beginning, stay within this many: the first is read
  // whatever it costs, the ranker's next likeliest where they fit, in
  // their order, and the variants within what is left. Three or four
  // characters make a position of the model's, and the longest close
  // calls, of 140 to 190 characters, cost at most 0.3 s more so, for no
  // worse ranking (bench/cli_accuracy.cpp).
  double total = 400;
};

// The characters of `text` a model reads after `read`: those past the
// longest beginning it shares with one of them.
size_t charactersPast(std::string_view text, std::span<const std::string> read);

// Whether a letter of the decoding occurs only in words that neither the
// word model nor the dictionary knows. REQUIRES: as below.
bool hasUnknownWordLetters(const RankedDecoding& decoding, TextScorer& scorer);

// The decodings to read, the ranker's first `weights.first` of `likeliest`
// first, each once; `likeliest` is the ranker's (best first, ordered by
// score). REQUIRES: the scorer is one of the text decoded. May throw
// std::bad_alloc.
std::vector<RankedDecoding> sentenceCandidates(std::vector<RankedDecoding> likeliest,
                                               TextScorer& scorer, std::string_view upperText,
                                               const CandidateWeights& weights = {});

}  // namespace qb

#endif  // QB_RANKING_SENTENCE_CANDIDATES_H_
