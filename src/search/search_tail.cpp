// The walk's tail (see search_walk.h). Once no word may be skipped any
// more, the keys below a frame are every choice of one candidate per word
// left that agrees with the choices before it. When those words share no
// undecided letter, or only few of them bring letters of their own, nearly
// every branch yields keys, and the arena's narrowing and the pruning
// checks would only cost: such a tail is walked over plain lists of
// candidates instead, each with the plain letters it would add, narrowed
// level by level (forward checking: a word left without candidates ends
// the branch).
//
// While words may still be skipped, the keys are the same choices, but a
// word is left out, as the frame walk leaves it out, when none of its
// candidates leads to a key and the budget allows it; its letters stay
// undecided, so later words sharing them are not narrowed by it. Forward
// checking then ends a branch only when more words are left without
// candidates than may still be skipped.
#include <algorithm>
#include <array>
#include <bit>

#include "base/cpu_dispatch.h"
#include "search/search_walk.h"
#include "search/tail_agreement.h"

namespace qb {

using tail::kBucketsPay;
using tail::TailAgreement;

bool SearchWalk::startsTail(const Frame& f) {
  // Only frames under the first: the first frame's candidates are the ones
  // shared with the helper thread.
  // A tail whose words share letters is walked without the pruning checks
  // only when so few of them bring new letters that little can be cut.
  constexpr int kMostDependentWords = 4;
  if (stack_.size() < 2 || f.windowEnd != n_ - 1 || f.word > n_ - 2 || n_ - f.word > kLongestTail) {
    return false;
  }
  const uint32_t decided = decidedEntries(f.key);
  uint32_t seen = decided;
  bool independent = true;
  int bringing = 0;
  tailFresh_.clear();
  for (int j = f.word; j < n_; ++j) {
    const uint32_t letters = words_[static_cast<size_t>(j)].letterMask;
    if (letters & ~decided & (seen & ~decided)) independent = false;
    tailFresh_.push_back(letters & ~seen);
    bringing += (letters & ~seen) ? 1 : 0;
    seen |= letters;
  }
  if (!independent && bringing > kMostDependentWords) return false;
  tailSkips_ = f.skips;
  tailIndependent_ = independent;
  tailFirst_ = f.word;
  tailHandedAt_ = -1;
  tailCopyOf_.assign(static_cast<size_t>(n_ - f.word), -1);
  // The same cipher word again (never in an independent tail). While words
  // may be skipped, which words repeat one that takes a candidate depends
  // on the path.
  if (!independent && f.skips == budget_) noteRepeats(f.word);
  return true;
}

void SearchWalk::noteRepeats(int from) {
  // A word said again takes the candidate its first time from `from` on
  // takes.
  for (int j = from; j < n_; ++j) {
    const SearchWord& w = words_[static_cast<size_t>(j)];
    int& copyOf = tailCopyOf_[static_cast<size_t>(j - tailFirst_)];
    copyOf = -1;
    for (int i = from; i < j; ++i) {
      const SearchWord& before = words_[static_cast<size_t>(i)];
      if (before.set == w.set && before.letters == w.letters && !w.set->repeats()) {
        copyOf = i;
        break;
      }
    }
  }
}

SearchResult SearchWalk::walkTail(const Frame& f) {
  // Each word's candidates with the plain letters they would add, one run
  // per word; a level below appends runs narrowed by its choice.
  tail_.clear();
  tailRuns_.clear();
  tailBuckets_.clear();
  for (int j = f.word; j < n_; ++j) {
    const CandidateSet& cs = *words_[static_cast<size_t>(j)].set;
    const size_t begin = tail_.size();
    for (uint32_t c : arena_.listOf(setOf(f, j), &chosen_)) {
      tail_.push_back({c, cs.holds[c] & ~f.used});
    }
    if (tail_.size() == begin && tailSkips_ == budget_) return SearchResult::kNone;
    tailRuns_.push_back({begin, tail_.size()});
  }
  Key::Table key = f.key;
  bool found = false;
  bool walked;
  if (tailSkips_ == budget_) {
    walked = walkTailLevel(f.word, 0, 0, &key, &found);
  } else if (tailIndependent_) {
    walked = walkSkippingLevel(f.word, tailSkips_, 0, &key, &found);
  } else {
    walked = walkSharingLevel(f.word, 0, tailSkips_, 0, decidedEntries(f.key), &key, &found);
  }
  if (!walked) return SearchResult::kCancelled;
  return found ? SearchResult::kFound : SearchResult::kNone;
}

void SearchWalk::bucketLater(int word, size_t runs, uint32_t fresh, bool passCopies,
                             std::array<size_t, kLongestTail>* buckets) {
  for (int later = word + 1; later < n_; ++later) {
    const SearchWord& lw = words_[static_cast<size_t>(later)];
    if (!(fresh & lw.letterMask)) continue;
    if (passCopies && tailCopyOf_[static_cast<size_t>(later - tailFirst_)] == word) continue;
    const size_t i = static_cast<size_t>(later - word);
    (*buckets)[i] = bucketRun(tailRuns_[runs + i], lw, fresh & lw.letterMask);
  }
}

size_t SearchWalk::bucketRun(std::pair<size_t, size_t> run, const SearchWord& later,
                             uint32_t shared) {
  // Stable: each bucket keeps the run's order.
  const size_t k = static_cast<size_t>(later.slot[static_cast<size_t>(std::countr_zero(shared))]);
  const CandidateSet& cs = *later.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  std::array<size_t, kLetters + 1> starts{};
  for (size_t t = run.first; t < run.second; ++t) {
    ++starts[size_t{cs.plain[size_t{tail_[t].first} * d + k]} + 1];
  }
  starts[0] = tail_.size();
  for (size_t p = 1; p <= kLetters; ++p) starts[p] += starts[p - 1];
  tailBuckets_.push_back(starts);
  tail_.resize(starts[kLetters]);
  for (size_t t = run.first; t < run.second; ++t) {
    tail_[starts[cs.plain[size_t{tail_[t].first} * d + k]]++] = tail_[t];
  }
  return tailBuckets_.size() - 1;
}

std::pair<size_t, size_t> SearchWalk::bucketOf(size_t buckets, const SearchWord& chosen,
                                               size_t candidate, uint32_t shared) const {
  const size_t letter = static_cast<size_t>(std::countr_zero(shared));
  const CandidateSet& cs = *chosen.set;
  const size_t p = cs.plain[candidate * static_cast<size_t>(cs.distinct) +
                            static_cast<size_t>(chosen.slot[letter])];
  return {tailBuckets_[buckets][p], tailBuckets_[buckets][p + 1]};
}

QB_POPCOUNT_CLONES bool SearchWalk::walkTailLevel(int word, size_t runs, uint32_t taken,
                                                  Key::Table* key, bool* found) {
  // tailRuns_[runs + i] holds the candidates of word + i left by the
  // choices above that share letters with it, each with the plain letters
  // it would still add; those in `taken`, which the tail's choices took,
  // are checked as each word comes.
  const int left = n_ - word;  // words from this one on
  // A word said again (unless it is the last) has its letters decided and
  // its one candidate fixed: the walk passes it by.
  int next = word + 1;
  while (next < n_ - 1 && tailCopyOf_[static_cast<size_t>(next - tailFirst_)] >= 0) ++next;
  if (next == n_ - 1) return walkTailPair(word, runs, taken, key, found);
  const SearchWord& w = words_[static_cast<size_t>(word)];
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  const uint32_t fresh = tailFresh_[static_cast<size_t>(word - tailFirst_)];
  // The later words that share letters with this one, their candidates in
  // buckets by the plain letter of the first shared letter, when there are
  // enough candidates here for the buckets to pay.
  const auto [first, end] = tailRuns_[runs];
  const bool bucketed = end - first >= kBucketsPay;
  const size_t tailBefore = tail_.size();
  const size_t bucketsBefore = tailBuckets_.size();
  std::array<size_t, kLongestTail> buckets;  // set for the words that share
  if (bucketed) bucketLater(word, runs, fresh, true, &buckets);
  bool cancelled = false;
  for (size_t at = first; at < end && !cancelled; ++at) {
    if (!checkIn()) {
      cancelled = true;
      break;
    }
    const auto [candidate, adds] = tail_[at];
    if (adds & taken) continue;
    // The later words' candidates that agree with this one; none left for
    // some word means no key here, as no word may be skipped.
    const size_t runsHere = tailRuns_.size();
    const size_t tailHere = tail_.size();
    bool empty = false;
    for (int i = 1; i < left && !empty; ++i) {
      const int later = word + i;
      const SearchWord& lw = words_[static_cast<size_t>(later)];
      const size_t begin = tail_.size();
      if (tailCopyOf_[static_cast<size_t>(later - tailFirst_)] == word) {
        tail_.push_back({candidate, 0});
      } else if (!(fresh & lw.letterMask)) {
        tailRuns_.push_back(tailRuns_[runs + static_cast<size_t>(i)]);
        continue;
      } else {
        const TailAgreement agrees(w, candidate, adds, fresh, lw);
        const auto [from, to] = bucketed ? bucketOf(buckets[static_cast<size_t>(i)], w, candidate,
                                                    fresh & lw.letterMask)
                                         : tailRuns_[runs + static_cast<size_t>(i)];
        for (size_t t = from; t < to; ++t) {
          if (agrees(tail_[t])) tail_.push_back({tail_[t].first, tail_[t].second & ~adds});
        }
      }
      empty = tail_.size() == begin;
      tailRuns_.push_back({begin, tail_.size()});
    }
    if (!empty) {
      const uint8_t* plain = cs.plain.data() + size_t{candidate} * d;
      for (size_t k = 0; k < d; ++k) (*key)[w.letters[k]] = static_cast<char>('A' + plain[k]);
      cancelled = !walkTailLevel(next, runsHere + static_cast<size_t>(next - word - 1),
                                 taken | adds, key, found);
    }
    tail_.resize(tailHere);
    tailRuns_.resize(runsHere);
  }
  tail_.resize(tailBefore);
  tailBuckets_.resize(bucketsBefore);
  return !cancelled;
}

// The inner loop of most searches; with POPCNT the compiler counts the keys
// of a bit set ahead.
QB_POPCOUNT_CLONES bool SearchWalk::walkTailPair(int word, size_t runs, uint32_t taken,
                                                 Key::Table* key, bool* found) {
  // The last two words: a batch for each candidate of the first that
  // leaves the last any. When they share no undecided letter and the last
  // has at most 64 candidates left, a bit set per plain letter says which
  // of them hold it.
  const SearchWord& w = words_[static_cast<size_t>(word)];
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  const SearchWord* last = &words_[static_cast<size_t>(n_ - 1)];
  const uint32_t fresh = tailFresh_[static_cast<size_t>(word - tailFirst_)];
  const bool copy = tailCopyOf_[static_cast<size_t>(n_ - 1 - tailFirst_)] == word;
  const auto [first, end] = tailRuns_[runs];
  const auto lastRun = tailRuns_[runs + static_cast<size_t>(n_ - 1 - word)];
  if (copy) return walkTailCopy(word, {first, end}, lastRun, taken, key, found);
  // The last word's candidates that the choices above leave it.
  const size_t lastFirst = tail_.size();
  for (size_t i = lastRun.first; i < lastRun.second; ++i) {
    if (!(tail_[i].second & taken)) tail_.push_back(tail_[i]);
  }
  const size_t lastEnd = tail_.size();
  const size_t lastCount = lastEnd - lastFirst;
  const uint32_t shared = fresh & last->letterMask;
  // Bits pay for themselves over several candidates of the first word.
  const bool byBits = lastCount <= 64 && !shared && end - first > 1;
  const bool bucketed = shared && end - first >= kBucketsPay;
  const size_t buckets = bucketed ? bucketRun({lastFirst, lastEnd}, *last, shared) : 0;
  std::array<Bits, kLetters> holding{};
  if (byBits) {
    for (size_t i = 0; i < lastCount; ++i) {
      for (uint32_t p = tail_[lastFirst + i].second; p; p &= p - 1) {
        holding[static_cast<size_t>(std::countr_zero(p))] |= Bits{1} << i;
      }
    }
  }
  const Bits all = lastCount >= 64 ? ~Bits{0} : (Bits{1} << lastCount) - 1;
  bool done = lastCount == 0;
  for (size_t at = first; at < end && !done; ++at) {
    if (!checkIn()) return false;
    const auto [candidate, adds] = tail_[at];
    if (adds & taken) continue;
    chosen_.clear();
    if (byBits) {
      Bits left = all;
      for (uint32_t p = adds; p; p &= p - 1) {
        left &= ~holding[static_cast<size_t>(std::countr_zero(p))];
      }
      for (; left; left &= left - 1) {
        chosen_.push_back(tail_[lastFirst + static_cast<size_t>(std::countr_zero(left))].first);
      }
    } else {
      const TailAgreement agrees(w, candidate, adds, fresh, *last);
      const auto [from, to] =
          bucketed ? bucketOf(buckets, w, candidate, shared) : std::pair{lastFirst, lastEnd};
      for (size_t i = from; i < to; ++i) {
        if (agrees(tail_[i])) chosen_.push_back(tail_[i].first);
      }
    }
    if (chosen_.empty()) continue;
    const uint8_t* plain = cs.plain.data() + size_t{candidate} * d;
    for (size_t k = 0; k < d; ++k) (*key)[w.letters[k]] = static_cast<char>('A' + plain[k]);
    emit(*key, last, chosen_);
    *found = true;
  }
  tail_.resize(lastFirst);
  if (bucketed) tailBuckets_.pop_back();
  return true;
}

bool SearchWalk::walkTailCopy(int word, std::pair<size_t, size_t> run,
                              std::pair<size_t, size_t> lastRun, uint32_t taken, Key::Table* key,
                              bool* found) {
  // The last word says this one again: each candidate left gives one key,
  // and all of them go in one batch, as candidates of the last word over a
  // base that leaves this word's own letters undecided.
  const auto isFree = [&](const std::pair<uint32_t, uint32_t>& e) { return !(e.second & taken); };
  if (std::none_of(tail_.begin() + static_cast<std::ptrdiff_t>(lastRun.first),
                   tail_.begin() + static_cast<std::ptrdiff_t>(lastRun.second), isFree)) {
    return true;
  }
  // A step for each candidate; once cancelled, the keys found so far still
  // go on.
  chosen_.clear();
  size_t at = run.first;
  for (; at < run.second && checkIn(); ++at) {
    if (isFree(tail_[at])) chosen_.push_back(tail_[at].first);
  }
  if (!chosen_.empty()) {
    undecide(tailFresh_[static_cast<size_t>(word - tailFirst_)], key);
    emit(*key, &words_[static_cast<size_t>(n_ - 1)], chosen_);
    *found = true;
  }
  return at == run.second;
}

}  // namespace qb
