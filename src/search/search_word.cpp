#include "search/search_word.h"

#include <algorithm>
#include <string_view>

namespace qb {

bool CandidateSet::repeats() const {
  std::call_once(repeatsOnce_, [this] {
    const size_t d = static_cast<size_t>(distinct);
    std::vector<std::string_view> rows;
    rows.reserve(count);
    for (size_t c = 0; c < count; ++c) {
      rows.emplace_back(reinterpret_cast<const char*>(plain.data() + c * d), d);
    }
    std::sort(rows.begin(), rows.end());
    repeats_ = std::adjacent_find(rows.begin(), rows.end()) != rows.end();
  });
  return repeats_;
}

std::unique_ptr<CandidateSet> buildCandidateSet(const std::vector<int>& firstPositions,
                                                const std::vector<std::string_view>& candidates) {
  auto set = std::make_unique<CandidateSet>();
  const size_t d = firstPositions.size();
  const size_t count = candidates.size();
  const size_t w = (count + 63) / 64;
  set->distinct = static_cast<int>(d);
  set->count = count;
  set->words = w;
  set->plain.resize(count * d);
  set->holds.resize(count);
  set->byPair.assign(d * kLetters * w, 0);
  set->pairRange.assign(d * kLetters, {0, 0});
  for (size_t c = 0; c < count; ++c) {
    uint32_t holds = 0;
    const size_t word = c / 64;
    const Bits bit = Bits{1} << (c % 64);
    for (size_t k = 0; k < d; ++k) {
      const size_t at = static_cast<size_t>(firstPositions[k]);
      const char ch = at < candidates[c].size() ? candidates[c][at] : 'A';
      const int p = ch >= 'A' && ch <= 'Z' ? ch - 'A' : 0;
      set->plain[c * d + k] = static_cast<uint8_t>(p);
      holds |= 1u << p;
      const size_t pair = k * kLetters + static_cast<size_t>(p);
      set->byPair[pair * w + word] |= bit;
      // Candidates come in order, so the first one sets where the pair's
      // set begins and the last where it ends.
      auto& range = set->pairRange[pair];
      if (range.second == 0) range.first = static_cast<uint32_t>(word);
      range.second = static_cast<uint32_t>(word + 1);
    }
    set->holds[c] = holds;
  }
  set->all.assign(w, ~Bits{0});
  if (count % 64 != 0) set->all.back() = (Bits{1} << (count % 64)) - 1;
  // Without plain p: every candidate but those that give p to some letter.
  set->without.resize(kLetters * w);
  for (size_t p = 0; p < kLetters; ++p) {
    Bits* out = set->without.data() + p * w;
    std::copy(set->all.begin(), set->all.end(), out);
    for (size_t k = 0; k < d; ++k) {
      const size_t pair = k * kLetters + p;
      const Bits* with = set->byPair.data() + pair * w;
      for (uint32_t v = set->pairRange[pair].first; v < set->pairRange[pair].second; ++v) {
        out[v] &= ~with[v];
      }
    }
  }
  return set;
}

size_t newPairs(const SearchWord& w, size_t candidate, Key::Table* key, uint32_t* used,
                LetterPair* pairs) {
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  size_t count = 0;
  for (size_t k = 0; k < d; ++k) {
    const int x = w.letters[k];
    if (isDecided((*key)[static_cast<size_t>(x)])) continue;
    const int p = cs.plain[candidate * d + k];
    (*key)[static_cast<size_t>(x)] = static_cast<char>('A' + p);
    *used |= 1u << p;
    pairs[count++] = {x, p};
  }
  return count;
}

}  // namespace qb
