// Keeps the likeliest decodings of a key search, as its keys stream in.
//
// Every key is first given a rough score: the sum of its words' scores
// without history, memoised per word. The keys with the best rough scores
// (a bounded pool, a few times the number asked for) are then scored in
// full: undecided letters filled where that makes the text likelier, and
// each word after the two before it (see TextScorer). Memory is bounded by
// the pool and the memoised words, whatever the number of keys.
//
// A key that decodes to the same text as an earlier one adds nothing: each
// text is shown once, with the earliest key that gives it.
#ifndef QB_RANK_RANKER_H_
#define QB_RANK_RANKER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rank/language_model.h"
#include "rank/text_scorer.h"
#include "solver/decryption.h"
#include "solver/key.h"

namespace qb {

struct RankedDecoding {
  // The upper text decoded: letters the key leaves undecided are filled
  // where that is likelier, '*' where not.
  std::string text;
  // 26 characters: the plain letter of cipher A..Z, '*' where undecided
  // (fills included).
  std::string key;
  // log10 probability of the text under the model; higher is likelier.
  double score;
};

class Ranker : public KeySink {
 public:
  // REQUIRES: model and upperText outlive the ranker; upperText is the
  // upper text of the cryptogram whose keys will be handed in; top > 0.
  Ranker(const LanguageModel& model, std::string_view upperText, size_t top);

  void take(const KeyBatch& batch) override;

  // The `top` likeliest decodings so far, most likely first (ties: the
  // earlier key first). May be called between take() calls.
  [[nodiscard]] std::vector<RankedDecoding> best() const;

  // Keys taken so far.
  [[nodiscard]] uint64_t keys() const { return order_; }

 private:
  struct Entry {
    double rough;
    uint64_t order;
    Key::Table key;
  };
  struct Scored {
    uint64_t order;
    Key::Table key;
    TextScorer::Filled filled;
  };
  void offer(double rough, const Key::Table& key);
  double roughScore(const Key::Table& key);
  const TextScorer::Filled& fullScore(const Entry& entry) const;

  std::string_view upper_;
  size_t top_;
  size_t poolSize_;
  uint64_t order_ = 0;
  std::vector<Entry> pool_;  // a heap, the worst on top
  mutable TextScorer scorer_;
  mutable std::unordered_map<uint64_t, TextScorer::Filled> full_;  // by order
  std::string scratch_;
};

}  // namespace qb

#endif  // QB_RANK_RANKER_H_
