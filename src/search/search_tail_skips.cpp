// The walk's tail while words may still be skipped (see search_tail.cpp).
#include <algorithm>
#include <array>
#include <bit>

#include "base/cpu_dispatch.h"
#include "search/search_walk.h"
#include "search/tail_agreement.h"

namespace qb {

using tail::kBucketsPay;
using tail::TailAgreement;

void SearchWalk::chooseFree(std::pair<size_t, size_t> run, uint32_t taken) {
  chosen_.clear();
  for (size_t at = run.first; at < run.second; ++at) {
    if (!(tail_[at].second & taken)) chosen_.push_back(tail_[at].first);
  }
}

bool SearchWalk::walkSkippingLevel(int word, int skips, uint32_t taken, Key::Table* key,
                                   bool* found) {
  // As the walk does: a word is left out only when none of its candidates
  // leads to a key and the budget allows it; the last word is then left
  // out of a key of its own.
  const SearchWord& w = words_[static_cast<size_t>(word)];
  const auto [first, end] = tailRuns_[static_cast<size_t>(word - tailFirst_)];
  bool any = false;
  if (word == n_ - 1) {
    if (!checkIn()) return false;
    chooseFree({first, end}, taken);
    if (!chosen_.empty()) {
      emit(*key, &w, chosen_);
      any = true;
    } else if (skips < budget_) {
      emit(*key, nullptr, {});
      any = true;
    }
    *found = *found || any;
    return true;
  }
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  for (size_t at = first; at < end; ++at) {
    if (!checkIn()) return false;
    const auto [candidate, adds] = tail_[at];
    if (adds & taken) continue;
    const uint8_t* plain = cs.plain.data() + size_t{candidate} * d;
    for (size_t k = 0; k < d; ++k) (*key)[w.letters[k]] = static_cast<char>('A' + plain[k]);
    if (!walkSkippingLevel(word + 1, skips, taken | adds, key, &any)) return false;
  }
  if (!any && skips < budget_) {
    // Its letters are its own in an independent tail: undecided again.
    undecide(tailFresh_[static_cast<size_t>(word - tailFirst_)], key);
    if (!walkSkippingLevel(word + 1, skips + 1, taken, key, &any)) return false;
  }
  *found = *found || any;
  return true;
}

QB_POPCOUNT_CLONES bool SearchWalk::walkSharingLevel(int word, size_t runs, int skips,
                                                     uint32_t taken, uint32_t decided,
                                                     Key::Table* key, bool* found) {
  if (skips == budget_) return walkTailAfterSkips(word, runs, taken, decided, key, found);
  const SearchWord& w = words_[static_cast<size_t>(word)];
  const auto [first, end] = tailRuns_[runs];
  if (word == n_ - 1) {
    // The last word is left out of a key of its own when no candidate is
    // left to it.
    if (!checkIn()) return false;
    chooseFree({first, end}, taken);
    emit(*key, chosen_.empty() ? nullptr : &w, chosen_);
    *found = true;
    return true;
  }
  const int left = n_ - word;
  const int allowance = budget_ - skips;
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  const uint32_t fresh = w.letterMask & ~decided;
  // As walkTailLevel: the later words' candidates in buckets when they pay.
  const bool bucketed = end - first >= kBucketsPay;
  const size_t tailBefore = tail_.size();
  const size_t bucketsBefore = tailBuckets_.size();
  std::array<size_t, kLongestTail> buckets;
  if (bucketed) bucketLater(word, runs, fresh, false, &buckets);
  bool any = false;
  bool cancelled = false;
  for (size_t at = first; at < end && !cancelled; ++at) {
    if (!checkIn()) {
      cancelled = true;
      break;
    }
    const auto [candidate, adds] = tail_[at];
    if (adds & taken) continue;
    // More later words left without candidates than may be skipped: no key.
    const size_t runsHere = tailRuns_.size();
    const size_t tailHere = tail_.size();
    int empties = 0;
    for (int i = 1; i < left && empties <= allowance; ++i) {
      const SearchWord& lw = words_[static_cast<size_t>(word + i)];
      const std::pair<size_t, size_t> run = tailRuns_[runs + static_cast<size_t>(i)];
      if (!(fresh & lw.letterMask)) {
        tailRuns_.push_back(run);
      } else {
        const TailAgreement agrees(w, candidate, adds, fresh, lw);
        const auto [from, to] = bucketed ? bucketOf(buckets[static_cast<size_t>(i)], w, candidate,
                                                    fresh & lw.letterMask)
                                         : run;
        const size_t begin = tail_.size();
        for (size_t t = from; t < to; ++t) {
          if (agrees(tail_[t])) tail_.push_back({tail_[t].first, tail_[t].second & ~adds});
        }
        tailRuns_.push_back({begin, tail_.size()});
      }
      empties += tailRuns_.back().first == tailRuns_.back().second ? 1 : 0;
    }
    if (empties <= allowance) {
      const uint8_t* plain = cs.plain.data() + size_t{candidate} * d;
      for (size_t k = 0; k < d; ++k) (*key)[w.letters[k]] = static_cast<char>('A' + plain[k]);
      cancelled = !walkSharingLevel(word + 1, runsHere, skips, taken | adds, decided | w.letterMask,
                                    key, &any);
    }
    tail_.resize(tailHere);
    tailRuns_.resize(runsHere);
  }
  tail_.resize(tailBefore);
  tailBuckets_.resize(bucketsBefore);
  if (cancelled) return false;
  if (!any) {
    // Left out: the letters it would have decided are undecided again, and
    // the later words keep the candidates they had.
    int empties = 0;
    for (int i = 1; i < left; ++i) {
      const auto [from, to] = tailRuns_[runs + static_cast<size_t>(i)];
      empties += from == to ? 1 : 0;
    }
    if (empties <= allowance - 1) {
      undecide(fresh, key);
      if (!walkSharingLevel(word + 1, runs + 1, skips + 1, taken, decided, key, &any)) return false;
    }
  }
  *found = *found || any;
  return true;
}

bool SearchWalk::walkTailAfterSkips(int word, size_t runs, uint32_t taken, uint32_t decided,
                                    Key::Table* key, bool* found) {
  // Every word left must now take a candidate.
  for (int i = 0; i < n_ - word; ++i) {
    const auto [from, to] = tailRuns_[runs + static_cast<size_t>(i)];
    if (from == to) return true;
  }
  if (word == n_ - 1) {
    if (!checkIn()) return false;
    chooseFree(tailRuns_[runs], taken);
    if (!chosen_.empty()) {
      emit(*key, &words_[static_cast<size_t>(word)], chosen_);
      *found = true;
    }
    return true;
  }
  // Skips at the same words lead here again and again: what was worked
  // out for the last handover holds while its word and letters do.
  if (word != tailHandedAt_ || decided != tailHandedDecided_) {
    uint32_t seen = decided;
    for (int j = word; j < n_; ++j) {
      const uint32_t letters = words_[static_cast<size_t>(j)].letterMask;
      tailFresh_[static_cast<size_t>(j - tailFirst_)] = letters & ~seen;
      seen |= letters;
    }
    if (word != tailHandedAt_) noteRepeats(word);
    tailHandedAt_ = word;
    tailHandedDecided_ = decided;
  }
  return walkTailLevel(word, runs, taken, key, found);
}

}  // namespace qb
