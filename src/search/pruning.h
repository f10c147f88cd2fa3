// The pruning checks of the key search: ways to see early that a branch
// yields no key, and the valves that decide when each is worth making.
//
// How the search stays exact while it cuts: agreement only shrinks as a
// path decides more letters. So a word without an agreeing candidate now
// will be skipped on every path below, and when those words and the skips
// already made exceed the budget, no key can come from here. When they use
// the budget up exactly, every other word must get a candidate on any path
// that yields a key; then
// - propagation narrows the plain letters each undecided cipher letter may
//   take to those that every word holding it allows, keeps only options
//   that some one-to-one choice for all of them uses (one_to_one.h), and
//   drops the candidates outside what is left, until nothing changes;
// - the look-ahead, a small search in most-constrained-first order, tells
//   whether any choice for all those words exists at all;
// - shared-letter support drops the candidates of a word about to be tried
//   that leave too many later words without a candidate holding the same
//   plain letters in the shared places.
// None of this changes which keys are found, or their order: it only avoids
// walking into branches that yield none. Skipping a check is always safe,
// so each is made only where it has lately been cutting (the valves).
#ifndef QB_SEARCH_PRUNING_H_
#define QB_SEARCH_PRUNING_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/candidate_arena.h"

namespace qb {

// Whether a costly check is worth making at one depth: it is made while it
// often cuts, and only now and then (to notice a change) where it seldom
// does.
class Valve {
 public:
  bool open() {
    if (calls_ < 64 || cuts_ * 8 >= calls_) return true;
    return (++passed_ & 63) == 0;
  }
  void record(bool cut) {
    ++calls_;
    cuts_ += cut ? 1 : 0;
    if (calls_ >= 4096) {  // weigh recent calls more
      calls_ /= 2;
      cuts_ /= 2;
    }
  }

 private:
  uint32_t calls_ = 0, cuts_ = 0, passed_ = 0;
};

// The checks, over the sets [begin, end) of an arena: the sets of the words
// still to come on a path, with `allowance` more words that may go without
// a candidate. Each check may narrow those sets in place and use the arena
// past `end` for its own work, giving that back before it returns.
class Pruning {
 public:
  // REQUIRES: the arena outlives this object.
  Pruning(CandidateArena& arena, const std::atomic<bool>* cancel)
      : arena_(arena), cancel_(cancel) {}

  // At the start of the search: propagation when the allowance is used up.
  bool atStart(const Key::Table& key, uint32_t used, size_t begin, size_t end, int allowance) {
    return allowance > 0 || propagate(key, used, begin, end);
  }
  // After choosing a candidate, the next word being `word`: propagation when
  // the allowance is used up, and the look-ahead when more than one word is
  // to come. False when no key can follow.
  bool afterChoice(int word, const Key::Table& key, uint32_t used, size_t begin, size_t end,
                   int allowance);
  // After skipping a word, the next being `word`: propagation when the
  // allowance is used up. False when no key can follow.
  bool afterSkip(int word, const Key::Table& key, uint32_t used, size_t begin, size_t end,
                 int allowance);
  // Shared-letter support for the set `here`, whose candidates are about to
  // be tried, against the later sets [here + 1, end).
  void dropUnsupported(size_t here, size_t end, const Key::Table& key, int allowance);

 private:
  struct Gate {
    Valve propagation, lookAhead, afterSkip;
  };
  static constexpr int kGates = 64;
  Gate& gateOf(int word) { return gates_[static_cast<size_t>(std::min(word, kGates - 1))]; }

  bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
  bool propagate(const Key::Table& key, uint32_t used, size_t begin, size_t end);
  bool mayHaveKey(const Key::Table& key, uint32_t used, size_t begin, size_t end, int allowance);
  // Whether the last choice for all the words that the look-ahead found
  // (solution_) agrees with the key and leaves at most `allowance` of the
  // words of [begin, end) without a candidate: then a choice exists.
  [[nodiscard]] bool solutionFits(const Key::Table& key, size_t begin, size_t end,
                                  int allowance) const;

  CandidateArena& arena_;
  const std::atomic<bool>* cancel_;
  std::array<Gate, kGates> gates_{};
  long lookAheadNodes_ = 0;
  Key::Table solution_{};
  bool hasSolution_ = false;
  // What shared-letter support knows of one later word: the places of the
  // shared letters in each word, and its tuples_[begin, end).
  struct Support {
    static constexpr size_t kMost = 12;
    uint8_t here[kMost + 1], there[kMost + 1];
    size_t letters = 0;
    bool bits = false;  // the tuples as a bit set, else a sorted list
    size_t begin = 0, end = 0;
  };
  static constexpr size_t kMostShared = Support::kMost;  // past this, a word is not looked at
  static constexpr size_t kLettersInBits = 3;            // 2^15 tuples as a bit set
  static constexpr size_t kFewestForBits = 128;          // candidates, for three letters
  std::vector<Support> supports_;
  std::vector<uint64_t> tuples_;
  // Propagation's working memory, kept to be reused.
  std::vector<uint32_t> masks_;
  std::vector<size_t> masksAt_;
  std::vector<char> stale_;
};

}  // namespace qb

#endif  // QB_SEARCH_PRUNING_H_
