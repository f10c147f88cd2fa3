#include "solver/search_word.h"

namespace qb {

namespace {

void setBit(Bits* bits, size_t i) { bits[i / 64] |= Bits{1} << (i % 64); }

}  // namespace

std::unique_ptr<CandidateSet> buildCandidateSet(const std::vector<int>& firstPositions,
                                                const std::vector<std::string_view>& candidates) {
  auto set = std::make_unique<CandidateSet>();
  set->distinct = static_cast<int>(firstPositions.size());
  set->count = candidates.size();
  set->words = (set->count + 63) / 64;
  const size_t d = firstPositions.size(), w = set->words;
  set->plain.assign(set->count * d, 0);
  set->byPair.assign(d * kLetters * w, 0);
  set->without.assign(kLetters * w, 0);
  set->all.assign(w, 0);
  for (size_t c = 0; c < set->count; ++c) {
    setBit(set->all.data(), c);
    uint32_t holds = 0;
    for (size_t k = 0; k < d; ++k) {
      const size_t at = static_cast<size_t>(firstPositions[k]);
      const char ch = at < candidates[c].size() ? candidates[c][at] : 'A';
      const int p = ch >= 'A' && ch <= 'Z' ? ch - 'A' : 0;
      set->plain[c * d + k] = static_cast<uint8_t>(p);
      setBit(&set->byPair[(k * kLetters + static_cast<size_t>(p)) * w], c);
      holds |= 1u << p;
    }
    for (int p = 0; p < kLetters; ++p) {
      if (!(holds & (1u << p))) setBit(&set->without[static_cast<size_t>(p) * w], c);
    }
  }
  set->pairRange.assign(d * kLetters, {0, 0});
  for (size_t pair = 0; pair < d * kLetters; ++pair) {
    const Bits* bits = &set->byPair[pair * w];
    uint32_t lo = 0, hi = static_cast<uint32_t>(w);
    while (lo < hi && bits[lo] == 0) ++lo;
    while (hi > lo && bits[hi - 1] == 0) --hi;
    set->pairRange[pair] = {lo, hi};
  }
  return set;
}

}  // namespace qb
