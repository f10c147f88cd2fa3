#include "rank/wider_search.h"

#include <atomic>
#include <set>
#include <string_view>
#include <vector>

namespace qb {

namespace {

// Hands on keys until `limit` have gone, then raises `full`.
class Capped : public KeySink {
 public:
  Capped(KeySink& next, uint64_t limit, std::atomic<bool>& full)
      : next_(next), limit_(limit), full_(full) {}
  void take(const KeyBatch& batch) override {
    if (taken_ >= limit_) return;
    next_.take(batch);
    taken_ += batch.size();
    if (taken_ >= limit_) full_ = true;
  }
  [[nodiscard]] uint64_t taken() const { return taken_; }

 private:
  KeySink& next_;
  const uint64_t limit_;
  std::atomic<bool>& full_;
  uint64_t taken_ = 0;
};

class Searches {
 public:
  explicit Searches(const WiderSearch& s) : s_(s), found_(s.found) {}

  bool run() {
    const size_t n = s_.words.order.size();
    for (int budget = s_.budget;; ++budget) {
      if (budget > s_.budget && !search(s_.words.order, budget)) return false;
      if (!withoutEachWord(budget)) return false;
      if (found_ || static_cast<size_t>(budget + 1) * 3 > n) return true;
    }
  }

 private:
  bool withoutEachWord(int budget) {
    const int left = std::max(budget, 1) - 1;
    std::set<std::string_view> done;
    std::vector<const Word*> rest;
    for (const Word* out : s_.words.order) {
      const std::string_view cipher = out->getEncWord();
      if (!done.insert(cipher).second) continue;
      rest.clear();
      for (const Word* w : s_.words.order) {
        if (w->getEncWord() != cipher) rest.push_back(w);
      }
      if (!rest.empty() && !search(rest, left)) return false;
    }
    return true;
  }

  // One search of `words` that leaves at most `budget` of them unmatched.
  bool search(const std::vector<const Word*>& words, int budget) {
    // The share that allows exactly `budget` words: the search computes
    // the same quotient.
    const double share = static_cast<double>(budget) / static_cast<double>(words.size());
    const Decryption decryption(words, share, s_.known);
    std::atomic<bool> stop{false};
    const Stopper::Target target(s_.stopper, &stop);
    Capped capped(s_.sink, kWiderKeys, stop);
    SearchControl control = s_.control;
    control.cancel = &stop;
    s_.ranker.startSearch();
    decryption.decrypt(capped, control);
    found_ = found_ || capped.taken() > 0;
    return !s_.stopper.fired();
  }

  const WiderSearch& s_;
  bool found_;
};

}  // namespace

bool searchWider(const WiderSearch& search) { return Searches(search).run(); }

}  // namespace qb
