// Settling close calls between decodings by the whole sentence.
//
// The 3-gram model scores each word after the two before it, so where two
// decodings differ in one word whose evidence lies further off (IT IS HARD
// TO FAIL/JAIL, BUT ... TO SUCCEED) their scores lie close together, and
// the locally likelier word may win. Among the decodings whose scores lie
// within a window of the best, the association of their words
// (association.h) is added, weighted, to the score, and they are ordered
// by that sum. A decoding ahead of every other by more than the window is
// never overturned, and the association is never asked about it.
//
// The margin of the first decoding over the second, in the same units, says
// how sure the ranking is.
#ifndef QB_RANKING_CLOSE_CALLS_H_
#define QB_RANKING_CLOSE_CALLS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "scoring/association.h"
#include "scoring/ranker.h"

namespace qb {

// Chosen on the corpus (bench/close_call_tune.cpp): 183 of 200 right first
// for every weight from 2 to 16 and every window from 0.5 to 4, against 182
// by the model alone; scoring a text by each word's strongest association
// instead of every pair's, or by the pairs' sum over the number of words,
// did no better; nor did weighing each pair by how near its words stand
// (1 / (1 + (d - 1) / k) for words d apart, k from 1 to 8: 183), or ten or
// twenty likeliest decodings instead of five (183, 182).
struct CloseCallWeights {
  // Decodings scoring within this much (log10) of the best are a close call.
  double window = 2.0;
  // What an association of the text's words counts for, in log10 units.
  double weight = 8.0;
  // A first decoding ahead of the second by at least this much is sure.
  double sure = 1.0;
};

// How many of the ranker's likeliest decodings a close call considers, at
// least.
inline constexpr size_t kCloseCallDecodings = 5;

struct SettledDecoding {
  RankedDecoding decoding;
  // The association of its words, when it was part of a close call: the
  // sum over the pairs of them that the decodings of the close call do not
  // all share.
  std::optional<double> association;
};

struct Settled {
  std::vector<SettledDecoding> decodings;  // most likely first
  // The first decoding's lead over the second: its score and weighted
  // association over the second's where both were part of a close call,
  // else its score's; none when there is one decoding only.
  std::optional<double> margin;
  // Whether the lead is too small to call the first decoding sure.
  bool close = false;
};

// The sum over every pair of distinct words of a text (letters and
// apostrophes; words with '*' left out) of their association.
double textAssociation(const Association& association, const std::string& text);

// Orders `decodings` (the ranker's likeliest, best first, ordered by score)
// as above and keeps the first `top`. Without an association, the order is
// the scores' and only the margin is found.
Settled settleCloseCalls(std::vector<RankedDecoding> decodings, const Association* association,
                         size_t top, const CloseCallWeights& weights = {});

}  // namespace qb

#endif  // QB_RANKING_CLOSE_CALLS_H_
