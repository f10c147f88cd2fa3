#include "solver/decryption.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "solver/search_word.h"
#include "solver/searcher.h"

namespace qb {

namespace {

int letterIndex(char c) { return c - 'A'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

Key KeyBatch::key(size_t i) const {
  Key::Table table = base_;
  if (last_) {
    const CandidateSet& set = *last_->set;
    const size_t d = static_cast<size_t>(set.distinct);
    const uint8_t* plain = set.plain.data() + chosen_[i] * d;
    for (size_t k = 0; k < d; ++k) table[last_->letters[k]] = static_cast<char>('A' + plain[k]);
  }
  return Key(table);
}

uint32_t KeyBatch::decidedLetters() const {
  uint32_t mask = last_ ? last_->letterMask : 0;
#if defined(__SSE2__)
  // Called for every batch: the 26 entries as two overlapping 16-byte rows,
  // each byte decided when it lies in 'A'..'Z' (signed compares on bytes).
  const __m128i low = _mm_set1_epi8('A' - 1), high = _mm_set1_epi8('Z' + 1);
  auto decided = [&](const char* at) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i in = _mm_and_si128(_mm_cmpgt_epi8(row, low), _mm_cmplt_epi8(row, high));
    return static_cast<uint32_t>(_mm_movemask_epi8(in));
  };
  return mask | decided(base_.data()) | decided(base_.data() + kLetters - 16) << (kLetters - 16);
#else
  for (size_t c = 0; c < kLetters; ++c) {
    if (isDecided(base_[c])) mask |= 1u << c;
  }
  return mask;
#endif
}

namespace {

// Unsigned LEB128: seven bits a byte, low bits first.
uint8_t* putNumber(uint8_t* out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return out;
}

uint64_t getNumber(const uint8_t** in) {
  uint64_t value = 0;
  int shift = 0;
  const uint8_t* p = *in;
  while (*p & 0x80) {
    value |= static_cast<uint64_t>(*p++ & 0x7f) << shift;
    shift += 7;
  }
  value |= static_cast<uint64_t>(*p++) << shift;
  *in = p;
  return value;
}

constexpr size_t kMaxNumberBytes = 10;
// A difference of two candidate numbers, zigzag coded, takes 33 bits.
constexpr size_t kMaxGapBytes = 5;

size_t numberBytes(uint64_t value) {
  return 1 + static_cast<size_t>(std::bit_width(value | 1) - 1) / 7;
}

// Zigzag: small differences of either sign as small unsigned numbers.
uint64_t gapCode(uint32_t value, uint32_t before) {
  const int64_t gap = static_cast<int64_t>(value) - static_cast<int64_t>(before);
  return static_cast<uint64_t>((gap << 1) ^ (gap >> 63));
}
constexpr size_t kFirstBlock = size_t{4} << 10;
constexpr size_t kLargestBlock = size_t{1} << 20;

}  // namespace

uint8_t* KeyBatchList::room(size_t bytes) {
  if (blocks_.empty() || blocks_.back().bytes.size() - blocks_.back().size < bytes) {
    // Blocks grow with the list, up to a size past which they only add up.
    const size_t grown =
        std::min(kLargestBlock, kFirstBlock << std::min<size_t>(blocks_.size(), 16));
    Block block;
    block.bytes.resize(std::max(grown, bytes));
    memory_ += block.bytes.size();
    blocks_.push_back(std::move(block));
  }
  return blocks_.back().bytes.data() + blocks_.back().size;
}

void KeyBatchList::add(const KeyBatch& batch) {
  // Record: a mask of the base letters that changed, their new entries, the
  // last word (0 for none, else its place in lasts_ plus one), the number of
  // keys, and the chosen candidates as zigzag differences from the one
  // before (ascending in practice, so small and positive).
  const Key::Table& base = batch.base();
  const std::span<const uint32_t> chosen = batch.chosen();
  size_t last = 0;
  if (batch.last()) {
    const auto it = std::find(lasts_.begin(), lasts_.end(), batch.last());
    last = static_cast<size_t>(it - lasts_.begin()) + 1;
    if (it == lasts_.end()) lasts_.push_back(batch.last());
  }
  const size_t keys = batch.last() ? chosen.size() : 0;
  // The exact size only when the last block may not hold the largest.
  constexpr size_t kFixed = 4 + kLetters + 2 * kMaxNumberBytes;
  size_t bytes = kFixed + keys * kMaxGapBytes;
  if (blocks_.empty() || blocks_.back().bytes.size() - blocks_.back().size < bytes) {
    bytes = kFixed;
    for (size_t i = 0; i < keys; ++i)
      bytes += numberBytes(gapCode(chosen[i], i ? chosen[i - 1] : 0));
  }
  uint8_t* const start = room(bytes);
  uint8_t* out = start + 4;
  uint32_t changed = 0;
  for (size_t c = 0; c < kLetters; ++c) {
    if (base[c] == previous_[c]) continue;
    changed |= 1u << c;
    *out++ = static_cast<uint8_t>(base[c]);
  }
  std::memcpy(start, &changed, 4);
  previous_ = base;
  out = putNumber(out, last);
  out = putNumber(out, keys);
  for (size_t i = 0; i < keys; ++i) out = putNumber(out, gapCode(chosen[i], i ? chosen[i - 1] : 0));
  blocks_.back().size += static_cast<size_t>(out - start);
  keys_ += batch.size();
}

void KeyBatchList::clear() {
  blocks_ = {};
  lasts_ = {};
  previous_ = {};
  keys_ = 0;
  memory_ = 0;
}

bool KeyBatchList::visit(bool (*fn)(void*, const KeyBatch&), void* context) const {
  Key::Table base{};
  std::vector<uint32_t> chosen;
  for (const Block& block : blocks_) {
    const uint8_t* in = block.bytes.data();
    const uint8_t* const end = in + block.size;
    while (in < end) {
      uint32_t changed;
      std::memcpy(&changed, in, 4);
      in += 4;
      for (; changed; changed &= changed - 1) {
        base[static_cast<size_t>(std::countr_zero(changed))] = static_cast<char>(*in++);
      }
      const size_t last = getNumber(&in);
      const size_t keys = getNumber(&in);
      chosen.resize(keys);
      int64_t value = 0;
      for (size_t i = 0; i < keys; ++i) {
        const uint64_t zigzag = getNumber(&in);
        value += static_cast<int64_t>(zigzag >> 1) ^ -static_cast<int64_t>(zigzag & 1);
        chosen[i] = static_cast<uint32_t>(value);
      }
      const SearchWord* lastWord = last == 0 ? nullptr : lasts_[last - 1];
      if (!fn(context, KeyBatch(base, lastWord, chosen))) return false;
    }
  }
  return true;
}

struct Decryption::Impl {
  std::vector<SearchWord> words;
  std::vector<std::unique_ptr<CandidateSet>> sets;
  int budget = -1;
  Key::Table known{};
};

Decryption::Decryption(std::span<const Word* const> words, double accuracy, const Key::Table& known)
    : impl_(std::make_unique<Impl>()) {
  impl_->known = known;
  const size_t n = words.size();
  // The largest s with s / n <= accuracy; s / n grows with s, so the first
  // failure ends the count. NaN compares false and leaves -1.
  for (size_t s = 0; s <= n; ++s) {
    if (!(static_cast<double>(s) / static_cast<double>(n) <= accuracy)) break;
    impl_->budget = static_cast<int>(s);
  }
  // Words that share one candidate list (the cracking run's words of one
  // pattern and apostrophe case do) share its prepared form too.
  std::map<const std::vector<std::string_view>*, const CandidateSet*> shared;
  impl_->words.reserve(n);
  for (const Word* word : words) {
    SearchWord sw;
    sw.slot.fill(-1);
    std::vector<int> firstPositions;
    const std::string& cipher = word->getEncWord();
    for (size_t i = 0; i < cipher.size(); ++i) {
      if (!isLetter(cipher[i])) continue;
      const int x = letterIndex(cipher[i]);
      if (sw.slot[static_cast<size_t>(x)] >= 0) continue;
      sw.slot[static_cast<size_t>(x)] = static_cast<int8_t>(sw.letters.size());
      sw.letters.push_back(static_cast<uint8_t>(x));
      sw.letterMask |= 1u << x;
      firstPositions.push_back(static_cast<int>(i));
    }
    auto [it, inserted] = shared.try_emplace(&word->getPossibleWords(), nullptr);
    if (inserted) {
      impl_->sets.push_back(buildCandidateSet(firstPositions, word->getPossibleWords()));
      it->second = impl_->sets.back().get();
    }
    sw.set = it->second;
    impl_->words.push_back(std::move(sw));
  }
}

Decryption::~Decryption() = default;

int Decryption::skipBudget() const { return impl_->budget; }

SearchResult Decryption::decrypt(KeySink& sink, const SearchControl& control) const {
  return runKeySearch(impl_->words, impl_->budget, impl_->known, sink, control);
}

std::vector<Key> Decryption::getKeys() const {
  struct Collect : KeySink {
    std::vector<Key> keys;
    void take(const KeyBatch& batch) override {
      for (size_t i = 0; i < batch.size(); ++i) keys.push_back(batch.key(i));
    }
  } collect;
  if (decrypt(collect) != SearchResult::kFound) {
    Key bad;
    bad.makeBad();
    return {bad};
  }
  return std::move(collect.keys);
}

std::string Decryption::replace(std::string_view cipher, const Key::Table& table) {
  std::string partial(cipher.size(), '*');
  for (size_t i = 0; i < cipher.size(); ++i) {
    if (!isLetter(cipher[i])) continue;
    const char plain = table[static_cast<size_t>(letterIndex(cipher[i]))];
    if (isDecided(plain)) partial[i] = plain;
  }
  return partial;
}

// With partial "T*" and T used, "TO" passes if O is free, while "TT" fails at its second letter.
// Positions past the end of partial count as undecided.
bool Decryption::isPossibility(std::string_view candidate, std::string_view partial,
                               const std::array<bool, 26>& used) {
  for (size_t k = 0; k < candidate.size(); ++k) {
    const char x = candidate[k];
    const char p = k < partial.size() ? partial[k] : '*';
    if (p != '*') {
      if (x != p) return false;
    } else if (isLetter(x) && used[static_cast<size_t>(letterIndex(x))]) {
      return false;
    }
  }
  return true;
}

double Decryption::percentCracked(std::string_view text) {
  if (text.empty()) return 0.0;
  const auto decided =
      static_cast<long long>(text.size()) - std::count(text.begin(), text.end(), '*');
  // Multiplying before the integer division keeps the fraction from vanishing: 2 decided of 3
  // gives 200 / 3 = 66, rounded down.
  return static_cast<double>(100 * decided / static_cast<long long>(text.size()));
}

}  // namespace qb
