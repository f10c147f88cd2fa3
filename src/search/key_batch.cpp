#include "search/key_batch.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/cpu_dispatch.h"
#include "search/search_word.h"

namespace qb {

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
  return (last_ ? last_->letterMask : 0) | decidedEntries(base_);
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

void KeyBatchList::grow(size_t bytes) {
  // Blocks grow with the list, up to a size past which they only add up.
  const size_t grown = std::min(kLargestBlock, kFirstBlock << std::min<size_t>(blocks_.size(), 16));
  Block block;
  block.capacity = std::max(grown, bytes);
  block.bytes = std::make_unique_for_overwrite<uint8_t[]>(block.capacity);
  memory_ += block.capacity;
  end_ = block.bytes.get();
  room_ = block.capacity;
  blocks_.push_back(std::move(block));
}

QB_POPCOUNT_CLONES void KeyBatchList::add(const KeyBatch& batch) {
  // Record: a mask of the base letters that changed, their new entries, the
  // last word (its place in lasts_, 0 for none), the number of keys, and
  // the chosen candidates as zigzag differences from the one before
  // (ascending in practice, so small and positive).
  const Key::Table& base = batch.base();
  const std::span<const uint32_t> chosen = batch.chosen();
  // Batches of one last word come in long runs.
  if (batch.last() != lasts_[last_]) {
    const auto it = std::find(lasts_.begin(), lasts_.end(), batch.last());
    last_ = static_cast<size_t>(it - lasts_.begin());
    if (it == lasts_.end()) lasts_.push_back(batch.last());
  }
  const size_t keys = batch.last() ? chosen.size() : 0;
  // The exact size only when the last block may not hold the largest.
  constexpr size_t kFixed = 4 + kLetters + 2 * kMaxNumberBytes;
  if (room_ < kFixed + keys * kMaxGapBytes) {
    size_t bytes = kFixed;
    for (size_t i = 0; i < keys; ++i)
      bytes += numberBytes(gapCode(chosen[i], i ? chosen[i - 1] : 0));
    if (room_ < bytes) grow(bytes);
  }
  uint8_t* const start = end_;
  uint8_t* out = start + 4;
  const uint32_t changed = differingEntries(base, previous_);
  for (uint32_t c = changed; c; c &= c - 1) {
    *out++ = static_cast<uint8_t>(base[static_cast<size_t>(std::countr_zero(c))]);
  }
  std::memcpy(start, &changed, 4);
  previous_ = base;
  out = putNumber(out, last_);
  out = putNumber(out, keys);
  for (size_t i = 0; i < keys; ++i) out = putNumber(out, gapCode(chosen[i], i ? chosen[i - 1] : 0));
  const auto bytes = static_cast<size_t>(out - start);
  end_ = out;
  room_ -= bytes;
  blocks_.back().size += bytes;
  used_ += bytes;
  keys_ += batch.size();
}

void KeyBatchList::clear() {
  std::vector<Block>().swap(blocks_);
  lasts_ = {nullptr};
  last_ = 0;
  end_ = nullptr;
  room_ = 0;
  previous_ = {};
  keys_ = 0;
  memory_ = 0;
  used_ = 0;
}

QB_POPCOUNT_CLONES bool KeyBatchList::visit(bool (*fn)(void*, const KeyBatch&),
                                            void* context) const {
  Key::Table base{};
  std::vector<uint32_t> chosen;
  for (const Block& block : blocks_) {
    const uint8_t* in = block.bytes.get();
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
      if (!fn(context, KeyBatch(base, lasts_[last], chosen))) return false;
    }
  }
  return true;
}

}  // namespace qb
