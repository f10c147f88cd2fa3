// The walk's independent tail (see search_walk.h): once no word may be
// skipped any more and the words left share no undecided cipher letter,
// their keys are every choice of one candidate per word whose new plain
// letters do not clash. Such a tail is walked with plain-letter masks alone,
// without narrowing sets in the arena or pruning: nearly every branch of it
// yields keys, so the checks that cut branches would only cost.
#include <array>
#include <bit>

#include "solver/search_walk.h"

namespace qb {

bool SearchWalk::tailIsIndependent(const Frame& f) const {
  // Only frames under the first: the first frame's candidates are the ones
  // shared with the helper thread.
  constexpr int kLongestTail = 32;
  if (stack_.size() < 2 || f.skips != budget_ || f.windowEnd != n_ - 1 || f.word > n_ - 2 ||
      n_ - f.word > kLongestTail) {
    return false;
  }
  uint32_t decided = 0;
  for (size_t c = 0; c < kLetters; ++c) {
    if (isDecided(f.key[c])) decided |= 1u << c;
  }
  uint32_t seen = 0;
  for (int j = f.word; j < n_; ++j) {
    const uint32_t open = words_[static_cast<size_t>(j)].letterMask & ~decided;
    if (open & seen) return false;
    seen |= open;
  }
  return true;
}

SearchResult SearchWalk::walkTail(const Frame& f) {
  // Each word's candidates with the plain letters they would add, one run
  // per word; a level below appends runs narrowed by its choice.
  tail_.clear();
  tailRuns_.clear();
  for (int j = f.word; j < n_; ++j) {
    const CandidateSet& cs = *words_[static_cast<size_t>(j)].set;
    const size_t begin = tail_.size();
    for (uint32_t c : arena_.listOf(setOf(f, j), &chosen_)) {
      tail_.push_back({c, cs.holds[c] & ~f.used});
    }
    if (tail_.size() == begin) return SearchResult::kNone;
    tailRuns_.push_back({begin, tail_.size()});
  }
  Key::Table key = f.key;
  bool found = false;
  if (!walkTailLevel(f.word, 0, &key, &found)) return SearchResult::kCancelled;
  return found ? SearchResult::kFound : SearchResult::kNone;
}

bool SearchWalk::walkTailLevel(int word, size_t runs, Key::Table* key, bool* found) {
  // tailRuns_[runs + i] holds the candidates of word + i left by the
  // choices above.
  const int left = n_ - word;  // words from this one on
  if (left == 2) return walkTailPair(word, runs, key, found);
  const SearchWord& w = words_[static_cast<size_t>(word)];
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  const auto [first, end] = tailRuns_[runs];
  for (size_t at = first; at < end; ++at) {
    if (!checkIn()) return false;
    const auto [candidate, adds] = tail_[at];
    // The later words' candidates that do not clash with this one; none
    // left for some word means no key here, as no word may be skipped.
    const size_t runsHere = tailRuns_.size();
    bool empty = false;
    for (int i = 1; i < left && !empty; ++i) {
      const auto [from, to] = tailRuns_[runs + static_cast<size_t>(i)];
      const size_t begin = tail_.size();
      for (size_t t = from; t < to; ++t) {
        if (!(tail_[t].second & adds)) tail_.push_back(tail_[t]);
      }
      empty = tail_.size() == begin;
      tailRuns_.push_back({begin, tail_.size()});
    }
    if (!empty) {
      const uint8_t* plain = cs.plain.data() + size_t{candidate} * d;
      for (size_t k = 0; k < d; ++k) (*key)[w.letters[k]] = static_cast<char>('A' + plain[k]);
      if (!walkTailLevel(word + 1, runsHere, key, found)) return false;
    }
    tail_.resize(tailRuns_[runsHere].first);
    tailRuns_.resize(runsHere);
  }
  return true;
}

bool SearchWalk::walkTailPair(int word, size_t runs, Key::Table* key, bool* found) {
  // The last two words: a batch for each candidate of the first that
  // leaves the last any. With at most 64 candidates left for the last, a
  // bit set per plain letter says which of them hold it.
  const SearchWord& w = words_[static_cast<size_t>(word)];
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  const SearchWord* last = &words_[static_cast<size_t>(word + 1)];
  const auto [first, end] = tailRuns_[runs];
  const auto [lastFirst, lastEnd] = tailRuns_[runs + 1];
  const size_t lastCount = lastEnd - lastFirst;
  std::array<Bits, kLetters> holding{};
  if (lastCount <= 64) {
    for (size_t i = 0; i < lastCount; ++i) {
      for (uint32_t p = tail_[lastFirst + i].second; p; p &= p - 1) {
        holding[static_cast<size_t>(std::countr_zero(p))] |= Bits{1} << i;
      }
    }
  }
  const Bits all = lastCount >= 64 ? ~Bits{0} : (Bits{1} << lastCount) - 1;
  for (size_t at = first; at < end; ++at) {
    if (!checkIn()) return false;
    const auto [candidate, adds] = tail_[at];
    chosen_.clear();
    if (lastCount <= 64) {
      Bits left = all;
      for (uint32_t p = adds; p; p &= p - 1) {
        left &= ~holding[static_cast<size_t>(std::countr_zero(p))];
      }
      if (!left) continue;
      for (; left; left &= left - 1) {
        chosen_.push_back(tail_[lastFirst + static_cast<size_t>(std::countr_zero(left))].first);
      }
    } else {
      for (size_t i = lastFirst; i < lastEnd; ++i) {
        if (!(tail_[i].second & adds)) chosen_.push_back(tail_[i].first);
      }
      if (chosen_.empty()) continue;
    }
    const uint8_t* plain = cs.plain.data() + size_t{candidate} * d;
    for (size_t k = 0; k < d; ++k) (*key)[w.letters[k]] = static_cast<char>('A' + plain[k]);
    emit(*key, last, chosen_);
    *found = true;
  }
  return true;
}

}  // namespace qb
