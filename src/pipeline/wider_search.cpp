#include "pipeline/wider_search.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <string_view>
#include <vector>

#include "pipeline/key_search.h"
#include "ranking/reading_doubt.h"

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

  WiderOutcome run() {
    if (!worthIt()) return outcome_;
    if (s_.starting) s_.starting();
    const size_t n = s_.words.order.size();
    for (int budget = s_.budget;; ++budget) {
      if (budget > s_.budget && !search(s_.words.order, budget)) break;
      if (!withoutEachWord(budget)) break;
      if (found_ || static_cast<size_t>(budget + 1) * 3 > n) break;
    }
    return outcome_;
  }

 private:
  // Whether the search's decodings leave room for better; orders the
  // cipher words to leave out, the most doubtful first.
  bool worthIt() {
    std::vector<const Word*> distinct;
    std::set<std::string_view> seen;
    for (const Word* w : s_.words.order) {
      if (seen.insert(w->getEncWord()).second) distinct.push_back(w);
    }
    const std::vector<RankedDecoding> best = s_.ranker.best();
    if (!found_ || best.empty()) {
      out_ = std::move(distinct);
      return true;
    }
    TextScorer scorer(s_.model, s_.ranker.names(), s_.words.upper, s_.dictionary);
    ReadingDoubt doubt(scorer, best.front());
    if (!doubt.doubtful()) return false;
    std::vector<std::pair<double, const Word*>> scored;
    for (const Word* w : distinct) scored.emplace_back(doubt.wordScore(w->getEncWord()), w);
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [score, w] : scored) {
      if ((s_.onlyDoubtedWords || s_.budget > 0) && score >= kDoubtfulWordScore) break;
      out_.push_back(w);
    }
    return true;
  }

  bool withoutEachWord(int budget) {
    const int left = std::max(budget, 1) - 1;
    std::vector<const Word*> rest;
    for (const Word* out : out_) {
      const std::string_view cipher = out->getEncWord();
      rest.clear();
      for (const Word* w : s_.words.order) {
        if (w->getEncWord() != cipher) rest.push_back(w);
      }
      if (!rest.empty() && !search(rest, left)) return false;
    }
    return true;
  }

  // One search of `words` that leaves at most `budget` of them unmatched;
  // false when no more are to be run.
  bool search(const std::vector<const Word*>& words, int budget) {
    if (outcome_.steps >= kWiderStepsInAll) return false;
    const uint64_t cap = std::min(kWiderSteps, kWiderStepsInAll - outcome_.steps);
    // The share that allows exactly `budget` words: the search computes
    // the same quotient.
    const double share = static_cast<double>(budget) / static_cast<double>(words.size());
    const KeySearch keySearch(words, share, s_.known, &s_.prepared);
    std::atomic<bool> stop{false};
    const Stopper::Target target(s_.stopper, &stop);
    Capped capped(s_.sink, kWiderKeys, stop);
    SearchControl control = s_.control;
    control.cancel = &stop;
    // Cut short by its steps, a search that a second thread helped would
    // hand on more or fewer keys by timing: one thread.
    control.helperThread = false;
    uint64_t steps = 0;
    control.steps = &steps;
    control.progress = [&](const SearchProgress& p) {
      if (p.steps >= cap) stop = true;
      if (s_.control.progress) s_.control.progress(p);
    };
    s_.ranker.startSearch();
    ++outcome_.searches;
    keySearch.run(capped, control);
    outcome_.steps += steps;
    found_ = found_ || capped.taken() > 0;
    outcome_.stopped = s_.stopper.fired();
    return !outcome_.stopped;
  }

  const WiderSearch& s_;
  bool found_;
  std::vector<const Word*> out_;  // the words to leave out, in turn
  WiderOutcome outcome_;
};

}  // namespace

WiderOutcome searchWider(const WiderSearch& search) { return Searches(search).run(); }

}  // namespace qb
