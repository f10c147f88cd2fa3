// The candidate-set arena: narrowing, testing and listing the dense and
// sparse sets of the words the search follows (see candidate_arena.h).
#include "search/candidate_arena.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/cpu_dispatch.h"

namespace qb {

QB_POPCOUNT_CLONES size_t CandidateArena::candidatesIn(const Set& set) const {
  if (set.sparse) return set.hi - set.lo;
  size_t count = 0;
  for (uint32_t v = 0; v < set.hi - set.lo; ++v) {
    count += static_cast<size_t>(std::popcount(bits_[set.off + v]));
  }
  return count;
}

int CandidateArena::emptiesIn(size_t begin, size_t end) const {
  int empties = 0;
  for (size_t s = begin; s < end; ++s) empties += sets_[s].empty() ? 1 : 0;
  return empties;
}

std::span<const uint32_t> CandidateArena::listNarrowed(const Set& from, const LetterPair* pairs,
                                                       size_t count,
                                                       std::vector<uint32_t>* scratch) const {
  if (from.empty()) return {};
  const SearchWord& w = words_[static_cast<size_t>(from.word)];
  // Room for every candidate of `from`; the scratch only ever grows.
  const size_t most = from.sparse ? from.hi - from.lo : size_t{64} * (from.hi - from.lo);
  if (scratch->size() < most) scratch->resize(most);
  uint32_t* out = scratch->data();
  size_t n = 0;
  if (from.sparse) {
    const Agreement agrees(w, pairs, count);
    for (uint32_t i = from.lo; i < from.hi; ++i) {
      const uint32_t c = ids_[from.off + i];
      out[n] = c;
      n += agrees(c) ? 1 : 0;
    }
    return {out, n};
  }
  const Bits* masks[kLetters];
  for (size_t t = 0; t < count; ++t) masks[t] = narrowingMask(w, pairs[t]);
  const Bits* data = bits_.data() + from.off;
  for (uint32_t v = from.lo; v < from.hi; ++v) {
    Bits b = data[v - from.lo];
    for (size_t t = 0; t < count; ++t) b &= masks[t][v];
    for (; b; b &= b - 1) out[n++] = v * 64 + static_cast<uint32_t>(std::countr_zero(b));
  }
  return {out, n};
}

QB_POPCOUNT_CLONES std::span<const uint32_t> CandidateArena::listOf(
    const Set& set, std::vector<uint32_t>* scratch) const {
  if (set.sparse) return {ids_.data() + set.off + set.lo, set.hi - set.lo};
  const size_t count = candidatesIn(set);
  if (scratch->size() < count) scratch->resize(count);  // it only ever grows
  size_t n = 0;
  anyCandidate(set, [&](size_t c) {
    (*scratch)[n++] = static_cast<uint32_t>(c);
    return false;
  });
  return {scratch->data(), n};
}

size_t CandidateArena::candidateFrom(const Set& set, size_t from, size_t* next) const {
  if (set.sparse) {
    if (from >= set.hi) return SIZE_MAX;
    *next = from + 1;
    return ids_[set.off + from];
  }
  for (size_t v = std::max<size_t>(from / 64, set.lo); v < set.hi; ++v) {
    Bits b = bits_[set.off + (v - set.lo)];
    if (v == from / 64) b &= ~Bits{0} << (from % 64);
    if (b) {
      const size_t found = v * 64 + static_cast<size_t>(std::countr_zero(b));
      *next = found + 1;
      return found;
    }
  }
  return SIZE_MAX;
}

void CandidateArena::trim(Set* set) const {
  const Bits* data = bits_.data() + set->off;
  const uint32_t from = set->lo;
  uint32_t lo = set->lo, hi = set->hi;
  while (hi > lo && data[hi - 1 - from] == 0) --hi;
  while (lo < hi && data[lo - from] == 0) ++lo;
  if (lo == hi) {
    set->lo = set->hi = 0;
    return;
  }
  set->off += lo - from;
  set->lo = lo;
  set->hi = hi;
}

void CandidateArena::settleLast(Set* set, size_t start) {
  trim(set);
  if (set->empty()) {
    bits_.resize(start);
    set->off = start;
    return;
  }
  const size_t span = set->hi - set->lo;
  const size_t count = candidatesIn(*set);
  if (count > 2 * span + 8) {
    bits_.resize(set->off + span);
    return;
  }
  Set list{set->word, true, 0, static_cast<uint32_t>(count), ids_.size()};
  anyCandidate(*set, [&](size_t c) {
    ids_.push_back(static_cast<uint32_t>(c));
    return false;
  });
  bits_.resize(start);
  *set = list;
}

void CandidateArena::appendFresh(int j, const Key::Table& key, uint32_t used) {
  const SearchWord& w = words_[static_cast<size_t>(j)];
  const CandidateSet& cs = *w.set;
  const size_t start = bits_.size();
  Set set{j, false, 0, static_cast<uint32_t>(cs.words), start};
  bits_.insert(bits_.end(), cs.all.begin(), cs.all.end());
  auto narrow = [&](const Bits* mask) {
    Bits* data = bits_.data() + set.off;
    for (uint32_t v = set.lo; v < set.hi; ++v) data[v - set.lo] &= mask[v];
    trim(&set);
  };
  uint32_t takenHere = 0;
  for (size_t k = 0; k < w.letters.size() && !set.empty(); ++k) {
    const char plain = key[w.letters[k]];
    if (!isDecided(plain)) continue;
    takenHere |= 1u << (plain - 'A');
    narrow(cs.pairBits(static_cast<int>(k), plain - 'A'));
  }
  for (uint32_t rest = used & ~takenHere; rest && !set.empty(); rest &= rest - 1) {
    narrow(cs.withoutBits(std::countr_zero(rest)));
  }
  settleLast(&set, start);
  sets_.push_back(set);
}

void CandidateArena::appendNarrowed(const Set& from, const LetterPair* pairs, size_t count) {
  const SearchWord& w = words_[static_cast<size_t>(from.word)];
  if (from.empty()) {
    sets_.push_back(Set{from.word, false, 0, 0, bits_.size()});
    return;
  }
  if (from.sparse) {
    Set set{from.word, true, 0, 0, ids_.size()};
    const Agreement agrees(w, pairs, count);
    for (uint32_t i = from.lo; i < from.hi; ++i) {
      const uint32_t c = ids_[from.off + i];
      if (agrees(c)) ids_.push_back(c);
    }
    set.hi = static_cast<uint32_t>(ids_.size() - set.off);
    sets_.push_back(set);
    return;
  }
  const size_t start = bits_.size();
  Set set{from.word, false, from.lo, from.hi, start};
  bits_.resize(start + (from.hi - from.lo));
  std::memcpy(bits_.data() + start, bits_.data() + from.off, (from.hi - from.lo) * sizeof(Bits));
  for (size_t t = 0; t < count && !set.empty(); ++t) {
    const Bits* mask = narrowingMask(w, pairs[t]);
    Bits* data = bits_.data() + set.off;
    for (uint32_t v = set.lo; v < set.hi; ++v) data[v - set.lo] &= mask[v];
    trim(&set);
  }
  settleLast(&set, start);
  sets_.push_back(set);
}

bool CandidateArena::survives(const Set& set, const LetterPair* pairs, size_t count) const {
  if (set.empty()) return false;
  const SearchWord& w = words_[static_cast<size_t>(set.word)];
  if (set.sparse) {
    const Agreement agrees(w, pairs, count);
    for (uint32_t i = set.lo; i < set.hi; ++i) {
      if (agrees(ids_[set.off + i])) return true;
    }
    return false;
  }
  const Bits* masks[kLetters];
  for (size_t t = 0; t < count; ++t) masks[t] = narrowingMask(w, pairs[t]);
  const Bits* data = bits_.data() + set.off;
  for (uint32_t v = set.lo; v < set.hi; ++v) {
    Bits b = data[v - set.lo];
    for (size_t t = 0; t < count && b; ++t) b &= masks[t][v];
    if (b) return true;
  }
  return false;
}

void CandidateArena::appendCopies(const CandidateArena& from, size_t begin, size_t end) {
  for (size_t s = begin; s < end; ++s) {
    Set set = from.sets_[s];
    if (set.sparse) {
      const size_t off = ids_.size();
      ids_.insert(ids_.end(), from.ids_.begin() + static_cast<long>(set.off + set.lo),
                  from.ids_.begin() + static_cast<long>(set.off + set.hi));
      set.off = off;
      set.hi -= set.lo;
      set.lo = 0;
    } else {
      const size_t off = bits_.size();
      bits_.insert(bits_.end(), from.bits_.begin() + static_cast<long>(set.off),
                   from.bits_.begin() + static_cast<long>(set.off + (set.hi - set.lo)));
      set.off = off;
    }
    sets_.push_back(set);
  }
}

bool CandidateArena::holdsDecoding(const Set& set, const Key::Table& key) const {
  const SearchWord& w = wordOf(set);
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  std::array<uint8_t, kLetters> plain;
  for (size_t k = 0; k < d; ++k) plain[k] = static_cast<uint8_t>(key[w.letters[k]] - 'A');
  if (set.sparse) {
    for (uint32_t i = set.lo; i < set.hi; ++i) {
      const uint8_t* row = cs.plain.data() + static_cast<size_t>(ids_[set.off + i]) * d;
      if (std::equal(row, row + d, plain.begin())) return true;
    }
    return false;
  }
  const Bits* data = bits_.data() + set.off;
  for (uint32_t v = set.lo; v < set.hi; ++v) {
    Bits b = data[v - set.lo];
    for (size_t k = 0; k < d && b; ++k) b &= cs.pairBits(static_cast<int>(k), plain[k])[v];
    if (b) return true;
  }
  return false;
}

QB_POPCOUNT_CLONES void CandidateArena::letterMasks(const Set& set, uint32_t needed, uint32_t used,
                                                    uint32_t* out) const {
  const CandidateSet& cs = *wordOf(set).set;
  const size_t d = static_cast<size_t>(cs.distinct);
  std::fill(out, out + d, 0u);
  if (set.sparse || candidatesIn(set) <= size_t{16} * (set.hi - set.lo)) {
    // Few candidates: read their letters, into masks held apart from what
    // is read, word lengths up to eight unrolled.
    const uint8_t* rows = cs.plain.data();
    auto readRows = [&]<size_t kD>(std::integral_constant<size_t, kD>) {
      std::array<uint32_t, kD> masks{};
      anyCandidate(set, [&](size_t c) {
        const uint8_t* plain = rows + c * kD;
        for (size_t k = 0; k < kD; ++k) masks[k] |= 1u << plain[k];
        return false;
      });
      std::copy(masks.begin(), masks.end(), out);
    };
    auto unrolled = [&]<size_t... kD>(std::index_sequence<kD...>) {
      return ((d == kD + 1 && (readRows(std::integral_constant<size_t, kD + 1>{}), true)) || ...);
    };
    if (unrolled(std::make_index_sequence<8>{})) return;
    std::array<uint32_t, kLetters> masks{};
    anyCandidate(set, [&](size_t c) {
      const uint8_t* plain = rows + c * d;
      for (size_t k = 0; k < d; ++k) masks[k] |= 1u << plain[k];
      return false;
    });
    std::copy(masks.begin(), masks.begin() + static_cast<long>(d), out);
    return;
  }
  // Many: test each (letter, plain letter) set for a common candidate,
  // where both have any.
  const Bits* data = bits_.data() + set.off;
  for (uint32_t rest = needed; rest; rest &= rest - 1) {
    const int k = std::countr_zero(rest);
    for (uint32_t free = ~used & ((1u << kLetters) - 1); free; free &= free - 1) {
      const int p = std::countr_zero(free);
      const size_t pair = static_cast<size_t>(k) * kLetters + static_cast<size_t>(p);
      const Bits* mask = cs.byPair.data() + pair * cs.words;
      const uint32_t lo = std::max(set.lo, cs.pairRange[pair].first);
      const uint32_t hi = std::min(set.hi, cs.pairRange[pair].second);
      for (uint32_t v = lo; v < hi; ++v) {
        if (data[v - set.lo] & mask[v]) {
          out[k] |= 1u << p;
          break;
        }
      }
    }
  }
}

bool CandidateArena::dropCandidates(Set* set, const uint32_t* bad) {
  const CandidateSet& cs = *wordOf(*set).set;
  const size_t d = static_cast<size_t>(cs.distinct);
  if (set->sparse) {
    uint32_t kept = set->lo;
    for (uint32_t i = set->lo; i < set->hi; ++i) {
      const uint32_t c = ids_[set->off + i];
      const uint8_t* plain = cs.plain.data() + c * d;
      bool keep = true;
      for (size_t k = 0; k < d && keep; ++k) keep = ((bad[k] >> plain[k]) & 1) == 0;
      if (keep) ids_[set->off + kept++] = c;
    }
    const bool dropped = kept != set->hi;
    set->hi = kept;
    if (set->empty()) set->lo = set->hi = 0;
    return dropped;
  }
  bool dropped = false;
  Bits* data = bits_.data() + set->off;
  for (size_t k = 0; k < d; ++k) {
    for (uint32_t b = bad[k]; b; b &= b - 1) {
      const Bits* mask = cs.pairBits(static_cast<int>(k), std::countr_zero(b));
      for (uint32_t v = set->lo; v < set->hi; ++v) data[v - set->lo] &= ~mask[v];
      dropped = true;
    }
  }
  if (dropped) trim(set);
  return dropped;
}

}  // namespace qb
