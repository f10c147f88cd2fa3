#include "search/key.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qb {

namespace {

constexpr size_t kEntries = std::tuple_size_v<Key::Table>;

#if defined(__SSE2__)
// A table as two overlapping rows of 16 bytes, and a byte mask of a row as
// bits of the table's entries.
const char* secondRow(const Key::Table& t) { return t.data() + kEntries - 16; }
uint32_t rowBits(__m128i first, __m128i second) {
  return static_cast<uint32_t>(_mm_movemask_epi8(first)) |
         static_cast<uint32_t>(_mm_movemask_epi8(second)) << (kEntries - 16);
}
__m128i load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
#endif

}  // namespace

uint32_t decidedEntries(const Key::Table& table) {
#if defined(__SSE2__)
  // Signed compares on bytes: decided when in 'A'..'Z'.
  const __m128i low = _mm_set1_epi8('A' - 1), high = _mm_set1_epi8('Z' + 1);
  auto decided = [&](__m128i row) {
    return _mm_and_si128(_mm_cmpgt_epi8(row, low), _mm_cmplt_epi8(row, high));
  };
  return rowBits(decided(load(table.data())), decided(load(secondRow(table))));
#else
  uint32_t mask = 0;
  for (size_t c = 0; c < kEntries; ++c) {
    if (isDecided(table[c])) mask |= 1u << c;
  }
  return mask;
#endif
}

uint32_t differingEntries(const Key::Table& a, const Key::Table& b) {
#if defined(__SSE2__)
  const uint32_t equal = rowBits(_mm_cmpeq_epi8(load(a.data()), load(b.data())),
                                 _mm_cmpeq_epi8(load(secondRow(a)), load(secondRow(b))));
  return ~equal & ((1u << kEntries) - 1);
#else
  uint32_t differ = 0;
  for (size_t c = 0; c < kEntries; ++c) {
    if (a[c] != b[c]) differ |= 1u << c;
  }
  return differ;
#endif
}

void Key::addInfo(std::string_view cipher, std::string_view plain, const Key& base) {
  for (size_t i = 0; i < theKey_.size(); ++i) {
    if (isDecided(base.theKey_[i])) theKey_[i] = base.theKey_[i];
  }
  addInfo(cipher, plain);
}

std::string keyText(const Key::Table& key) {
  std::string text(key.size(), '*');
  for (size_t c = 0; c < key.size(); ++c) {
    if (isDecided(key[c])) text[c] = key[c];
  }
  return text;
}

Key::Table keyTableOf(std::string_view text) {
  Key::Table table{};
  for (size_t c = 0; c < table.size() && c < text.size(); ++c) {
    if (isDecided(text[c])) table[c] = text[c];
  }
  return table;
}

std::string solutionText(std::string_view upperText, const Key::Table& key) {
  std::string text;
  decodeInto(upperText, key, &text);
  return text;
}

void Key::addInfo(std::string_view cipher, std::string_view plain) {
  const size_t n = std::min(cipher.size(), plain.size());
  for (size_t i = 0; i < n; ++i) {
    const char c = cipher[i];
    if (c >= 'A' && c <= 'Z') theKey_[static_cast<size_t>(c - 'A')] = plain[i];
  }
}

}  // namespace qb
