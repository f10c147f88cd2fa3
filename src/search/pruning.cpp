// The pruning checks: propagation over letter domains, the look-ahead,
// shared-letter support, and the valves that gate them (see pruning.h).
#include "search/pruning.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "search/one_to_one.h"

namespace qb {

bool Pruning::afterChoice(int word, const Key::Table& key, uint32_t used, size_t begin, size_t end,
                          int allowance) {
  Gate& gate = gateOf(word);
  bool possible = true;
  if (allowance == 0 && gate.propagation.open()) {
    possible = propagate(key, used, begin, end);
    gate.propagation.record(!possible);
  }
  if (possible && end - begin > 1 && gate.lookAhead.open()) {
    // The look-ahead answers yes wherever a choice exists, so where the
    // last choice it found still fits, it need not look again.
    if (!solutionFits(key, begin, end, allowance)) {
      lookAheadNodes_ = 0;
      possible = mayHaveKey(key, used, begin, end, allowance);
    }
    gate.lookAhead.record(!possible);
  }
  return possible;
}

bool Pruning::afterSkip(int word, const Key::Table& key, uint32_t used, size_t begin, size_t end,
                        int allowance) {
  Valve& valve = gateOf(word).afterSkip;
  if (allowance > 0 || !valve.open()) return true;
  const bool possible = propagate(key, used, begin, end);
  valve.record(!possible);
  return possible;
}

bool Pruning::propagate(const Key::Table& key, uint32_t used, size_t begin, size_t end) {
  // Every word with a set here must get one of its candidates. An undecided
  // cipher letter can then only take a plain letter that every such word
  // holding it allows, and the letters together must be one-to-one.
  // Candidates outside what is left cannot be chosen; repeated while that
  // narrows something.
  std::vector<size_t>& at = masksAt_;
  at.assign(end - begin + 1, 0);
  for (size_t s = begin; s < end; ++s) {
    at[s - begin + 1] = at[s - begin] + arena_.wordOf(arena_[s]).letters.size();
  }
  masks_.assign(at.back(), 0);
  stale_.assign(end - begin, 1);
  std::array<uint32_t, kLetters> bad;
  for (;;) {
    std::array<uint32_t, kLetters> domain;
    domain.fill((1u << kLetters) - 1);
    uint32_t present = 0;
    for (size_t s = begin; s < end; ++s) {
      const CandidateArena::Set& set = arena_[s];
      if (set.empty()) continue;
      const SearchWord& w = arena_.wordOf(set);
      uint32_t needed = 0;
      for (size_t k = 0; k < w.letters.size(); ++k) {
        if (!isDecided(key[w.letters[k]])) needed |= 1u << k;
      }
      if (needed == 0) continue;
      uint32_t* masks = masks_.data() + at[s - begin];
      if (stale_[s - begin]) arena_.letterMasks(set, needed, used, masks);
      stale_[s - begin] = 0;
      for (uint32_t rest = needed; rest; rest &= rest - 1) {
        const size_t k = static_cast<size_t>(std::countr_zero(rest));
        domain[w.letters[k]] &= masks[k];
        present |= 1u << w.letters[k];
      }
    }
    for (uint32_t rest = present; rest; rest &= rest - 1) {
      if (domain[static_cast<size_t>(std::countr_zero(rest))] == 0) return false;
    }
    if (!narrowToOneToOne(present, domain)) return false;
    bool changed = false;
    for (size_t s = begin; s < end; ++s) {
      CandidateArena::Set& set = arena_[s];
      if (set.empty()) continue;
      const SearchWord& w = arena_.wordOf(set);
      const uint32_t* masks = masks_.data() + at[s - begin];
      bool any = false;
      for (size_t k = 0; k < w.letters.size(); ++k) {
        const size_t x = w.letters[k];
        bad[k] = isDecided(key[x]) ? 0 : masks[k] & ~domain[x];
        any = any || bad[k] != 0;
      }
      if (!any || !arena_.dropCandidates(&set, bad.data())) continue;
      if (set.empty()) return false;
      stale_[s - begin] = 1;
      changed = true;
    }
    if (!changed) return true;
  }
}

bool Pruning::solutionFits(const Key::Table& key, size_t begin, size_t end, int allowance) const {
  if (!hasSolution_) return false;
  for (size_t x = 0; x < kLetters; ++x) {
    if (isDecided(key[x]) && key[x] != solution_[x]) return false;
  }
  int lost = 0;
  for (size_t s = begin; s < end; ++s) {
    const CandidateArena::Set& set = arena_[s];
    if (set.empty()) continue;
    const SearchWord& w = arena_.wordOf(set);
    const bool decided = std::all_of(w.letters.begin(), w.letters.end(),
                                     [&](uint8_t x) { return isDecided(solution_[x]); });
    if ((!decided || !arena_.holdsDecoding(set, solution_)) && ++lost > allowance) return false;
  }
  return true;
}

bool Pruning::mayHaveKey(const Key::Table& key, uint32_t used, size_t begin, size_t end,
                         int allowance) {
  // Gives up (answering yes, which is always safe) when it grows large.
  constexpr long kLookAheadNodes = 4000;
  if (++lookAheadNodes_ > kLookAheadNodes || cancelled()) return true;
  // The most constrained word that still has a letter to decide: the one
  // whose candidates are fewest per letter they decide (the least of
  // count^(1/letters)), so that a word deciding many letters at once goes
  // before a word with a few candidates more that decides one.
  size_t pick = end;
  double fewest = 0;
  for (size_t s = begin; s < end; ++s) {
    const CandidateArena::Set& set = arena_[s];
    if (set.empty()) continue;
    const SearchWord& w = arena_.wordOf(set);
    int open = 0;
    for (uint8_t x : w.letters) open += isDecided(key[x]) ? 0 : 1;
    if (open == 0) continue;
    const double perLetter = std::log(static_cast<double>(arena_.candidatesIn(set))) / open;
    if (pick == end || perLetter < fewest) {
      fewest = perLetter;
      pick = s;
    }
  }
  if (pick == end) {  // every word has a candidate that fits
    solution_ = key;
    hasSolution_ = true;
    return true;
  }
  const CandidateArena::Marks mark = arena_.marks();
  const CandidateArena::Set chosen = arena_[pick];
  const SearchWord& w = arena_.wordOf(chosen);
  const bool found = arena_.anyCandidate(chosen, [&](size_t candidate) {
    Key::Table childKey = key;
    uint32_t childUsed = used;
    LetterPair pairs[kLetters];
    const size_t count = newPairs(w, candidate, &childKey, &childUsed, pairs);
    int lost = 0;
    for (size_t s = begin; s < end && lost <= allowance; ++s) {
      if (s != pick && !arena_[s].empty() && !arena_.survives(arena_[s], pairs, count)) ++lost;
    }
    if (lost > allowance) return false;
    for (size_t s = begin; s < end; ++s) {
      if (s == pick || arena_[s].empty()) continue;
      const CandidateArena::Set from = arena_[s];
      arena_.appendNarrowed(from, pairs, count);
      if (arena_.back().empty()) arena_.popBack();
    }
    const int left = allowance - lost;
    const bool possible = (left > 0 || propagate(childKey, childUsed, mark.sets, arena_.size())) &&
                          mayHaveKey(childKey, childUsed, mark.sets, arena_.size(), left);
    arena_.truncate(mark);
    return possible;
  });
  if (found) return true;
  if (allowance == 0) return false;
  // Or the word is left out.
  for (size_t s = begin; s < end; ++s) {
    if (s == pick || arena_[s].empty()) continue;
    const CandidateArena::Set from = arena_[s];
    arena_.appendNarrowed(from, nullptr, 0);
  }
  const bool possible = (allowance > 1 || propagate(key, used, mark.sets, arena_.size())) &&
                        mayHaveKey(key, used, mark.sets, arena_.size(), allowance - 1);
  arena_.truncate(mark);
  return possible;
}

void Pruning::dropUnsupported(size_t here, size_t end, const Key::Table& key, int allowance) {
  if (allowance < 0) return;
  const CandidateArena::Set& set = arena_[here];
  const SearchWord& w = arena_.wordOf(set);
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  // For each later word sharing undecided letters: the plain letters its
  // candidates give those letters, packed five bits a letter; as a bit set
  // when that is small (as small as the letters allow), else as a sorted
  // list.
  supports_.clear();
  tuples_.clear();
  for (size_t s = here + 1; s < end; ++s) {
    const CandidateArena::Set& later = arena_[s];
    if (later.empty()) continue;
    const SearchWord& other = arena_.wordOf(later);
    Support support;
    for (size_t k = 0; k < d; ++k) {
      const int x = w.letters[k];
      const int there = other.slot[static_cast<size_t>(x)];
      if (there < 0 || isDecided(key[static_cast<size_t>(x)])) continue;
      support.here[support.letters] = static_cast<uint8_t>(k);
      support.there[support.letters++] = static_cast<uint8_t>(there);
      if (support.letters > kMostShared) break;
    }
    if (support.letters == 0 || support.letters > kMostShared) continue;
    const CandidateSet& ocs = *other.set;
    const size_t od = static_cast<size_t>(ocs.distinct);
    support.begin = tuples_.size();
    // A bit set of three letters' tuples is 4 KiB to clear: worth it only
    // for a long list of candidates, which it spares a sort.
    support.bits =
        support.letters < kLettersInBits ||
        (support.letters == kLettersInBits && arena_.candidatesIn(later) >= kFewestForBits);
    if (support.bits) {
      const size_t words = (size_t{1} << (5 * support.letters)) / 64;
      tuples_.resize(tuples_.size() + std::max<size_t>(words, 1));
    }
    arena_.anyCandidate(later, [&](size_t c) {
      uint64_t tuple = 0;
      for (size_t i = 0; i < support.letters; ++i) {
        tuple = tuple << 5 | ocs.plain[c * od + support.there[i]];
      }
      if (support.bits) {
        tuples_[support.begin + tuple / 64] |= uint64_t{1} << (tuple % 64);
      } else {
        tuples_.push_back(tuple);
      }
      return false;
    });
    if (!support.bits) {
      std::sort(tuples_.begin() + static_cast<long>(support.begin), tuples_.end());
    }
    support.end = tuples_.size();
    supports_.push_back(support);
  }
  if (supports_.empty()) return;
  arena_.keepOnly(&arena_[here], [&](size_t c) {
    int lost = 0;
    for (const Support& support : supports_) {
      uint64_t tuple = 0;
      for (size_t i = 0; i < support.letters; ++i) {
        tuple = tuple << 5 | cs.plain[c * d + support.here[i]];
      }
      const auto begin = tuples_.begin() + static_cast<long>(support.begin);
      const bool held =
          support.bits
              ? (begin[static_cast<long>(tuple / 64)] >> (tuple % 64)) & 1
              : std::binary_search(begin, tuples_.begin() + static_cast<long>(support.end), tuple);
      if (!held && ++lost > allowance) return false;
    }
    return true;
  });
}

}  // namespace qb
