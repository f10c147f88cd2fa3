// Close calls settled by the sentence model (neural/sentence_model.h): on
// a close call of the 3-gram ranking, its likeliest decodings are scored
// by the sentence model as whole texts, and ordered by the 3-gram's score
// plus the sentence model's, weighted. The sentence model knows names and
// reads a whole sentence, where the 3-gram sees three words at a time; the
// 3-gram keeps its say where the sentence model cannot tell.
#ifndef QB_RANKING_SENTENCE_SETTLE_H_
#define QB_RANKING_SENTENCE_SETTLE_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "neural/sentence_model.h"
#include "scoring/ranker.h"

namespace qb {

// Chosen by measuring: bench/sentence_tune.cpp prints what each choice
// gives.
struct SentenceWeights {
  // How many of the ranker's likeliest decodings are scored (on a close
  // call of the ranked solve, besides the variants of the first that
  // sentence_candidates.h adds). Each costs about a fifth of a close
  // call. Four, so that two words in doubt, two readings each, are all
  // read (THE PIG ... LET OTHERS is the ranker's fourth).
  size_t decodings = 4;
  // What the sentence model's log10 probability counts for against the
  // 3-gram's.
  double weight = 1.0;
  // A first decoding ahead of the second by at least this much, in the
  // sum's terms, is sure.
  double sure = 1.0;
  SentenceCasing casing = SentenceCasing::kSentence;
};

// A sentence model and how it counts, for a solve.
struct SentenceJudge {
  const SentenceModel* model = nullptr;
  SentenceWeights weights;
};

struct SentenceSettled {
  std::vector<RankedDecoding> decodings;  // by the sum, best first; at most `top`
  std::vector<double> sums;               // the sum of each of them, in their order
  std::optional<double> margin;           // the first's sum over the second's
  bool close = false;
};

// A decoding as the sentence model reads it: in `casing`, and in sentence
// case the words of its attribution (words/attribution.h) capitalised, as
// a name is written, but for a joining word: one of two or three letters
// between two others ("SMITH AND SONS", "LUDWIG VAN BEETHOVEN"). A model
// that reads a name in lower case takes it for a word: "john baker" reads
// as a trade, "John Baker" as a man.
std::string readingText(std::string_view text, SentenceCasing casing);

// The sentence model's log10 probability of each text, read as above by
// the solve's `reader`. May throw std::bad_alloc.
std::vector<double> readBySentence(SentenceReader& reader, std::span<const std::string> texts,
                                   SentenceCasing casing);

// Orders `likeliest` (the ranker's, best first) by the sum, read by
// `reader`, and keeps `top`. May throw std::bad_alloc.
SentenceSettled settleBySentence(std::vector<RankedDecoding> likeliest, SentenceReader& reader,
                                 const SentenceWeights& weights, size_t top);

// Adds `more`, read by the sentence model as `sentence` (readBySentence's,
// in their order), to `settled` (of two decodings or more, kept whole): each
// where its sum places it, after those of the same sum; the margin and
// whether it is close follow the new first two. May throw std::bad_alloc.
void addToSettled(SentenceSettled& settled, std::vector<RankedDecoding> more,
                  std::span<const double> sentence, const SentenceWeights& weights);

}  // namespace qb

#endif  // QB_RANKING_SENTENCE_SETTLE_H_
