#include "formats/trie_file.h"

#include <sphinxbase/bitarr.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "base/open_file.h"

namespace qb {

namespace {

constexpr std::string_view kHeader = "Trie Language Model";
constexpr int kOrder = 3;

// The quantiser's tables: 16-bit codes, 2^16 floats a table.
constexpr uint8_t kCodeBits = 16;
constexpr uint32_t kCodeMask = (1U << kCodeBits) - 1;
constexpr size_t kTableFloats = size_t{1} << kCodeBits;
enum Table { kBigramProb, kBigramBackoff, kTrigramProb, kTableCount };

// A 1-gram's record on disk: probability, back-off weight, first 2-gram.
constexpr size_t kUnigramBytes = 12;

// sphinxbase packs at most this many n-grams of an order, and ids this
// wide, in its 32-bit reads.
constexpr uint32_t kMaxRecords = 1U << 25;

// The file is in the byte order of the machine that wrote it, and fields
// are packed from the low bits up as on this one.
static_assert(std::endian::native == std::endian::little);

// sphinxbase's bitarr_read_int25, inline: the bits of a field at a bit
// offset, read as the 32 bits at its byte, little-endian, shifted down.
// Scoring reads a few dozen fields a word.
uint32_t readBits(const char* base, uint32_t offset, uint32_t mask) {
  uint32_t word;
  std::memcpy(&word, base + (offset >> 3), sizeof word);
  return (word >> (offset & 7)) & mask;
}

template <typename T>
T readAt(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Whether `bytes` start as a trie of order 3 does: the header, then the order.
bool startsTrie3(std::string_view bytes) {
  return bytes.size() > kHeader.size() && bytes.substr(0, kHeader.size()) == kHeader &&
         bytes[kHeader.size()] == kOrder;
}

}  // namespace

bool TrieFile::isTrie3(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char head[kHeader.size() + 1];
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return startsTrie3({head, got});
}

std::unique_ptr<TrieFile> TrieFile::open(const std::string& path) {
  OpenFile file;
  // Records are found by 32-bit bit offsets, so the file is far smaller.
  if (!file.open(path, UINT32_MAX).ok()) return nullptr;
  std::unique_ptr<TrieFile> trie(new TrieFile);
  trie->file_ = FileBytes(file);
  // Shorter when the file was cut short since it was opened: its parts
  // then do not fit together.
  trie->bytes_ = trie->file_.view();
  if (!trie->layOut()) return nullptr;
  return trie;
}

std::unique_ptr<TrieFile> TrieFile::fromBytes(std::string_view bytes) {
  if (bytes.size() > UINT32_MAX) return nullptr;
  std::unique_ptr<TrieFile> trie(new TrieFile);
  trie->bytes_ = bytes;
  if (!trie->layOut()) return nullptr;
  return trie;
}

bool TrieFile::layOut() {
  const char* at = bytes_.data();
  const char* const end = at + bytes_.size();
  // Takes the next `bytes` bytes of the file, or null when it is shorter.
  auto take = [&](uint64_t bytes) -> const char* {
    if (bytes > static_cast<uint64_t>(end - at)) return nullptr;
    const char* part = at;
    at += bytes;
    return part;
  };
  if (!startsTrie3(bytes_)) return false;
  take(kHeader.size() + 1);
  const char* counts = take(sizeof counts_);
  if (!counts) return false;
  std::memcpy(counts_, counts, sizeof counts_);
  if (counts_[0] == 0 || counts_[0] >= kMaxRecords || counts_[1] + 1 >= kMaxRecords ||
      counts_[2] + 1 >= kMaxRecords) {
    return false;
  }
  if (!take(sizeof(int32_t))) return false;  // a word no reader uses
  quant_ = take(kTableCount * kTableFloats * sizeof(float));
  unigrams_ = take((uint64_t{counts_[0]} + 1) * kUnigramBytes);

  // Each array has a record past its last, for its last's end, and slack
  // for sphinxbase's 32-bit reads.
  auto pack = [&](Packed* packed, uint32_t records, uint8_t payloadBits, uint32_t maxNext) {
    packed->records = records;
    packed->maxWord = counts_[0];
    packed->wordBits = bitarr_required_bits(counts_[0]);
    packed->wordMask = (1U << packed->wordBits) - 1;
    packed->payloadBits = payloadBits;
    bitarr_mask_t next{};
    if (maxNext > 0) bitarr_mask_from_max(&next, maxNext);
    packed->nextBits = next.bits;
    packed->nextMask = next.mask;
    packed->totalBits = static_cast<uint8_t>(packed->wordBits + payloadBits + next.bits);
    const uint64_t bits = (uint64_t{records} + 1) * packed->totalBits;
    if (bits > UINT32_MAX) return false;
    packed->bits = take((bits + 7) / 8 + sizeof(uint64_t));
    return packed->bits != nullptr;
  };
  if (!quant_ || !unigrams_ || !pack(&bigrams_, counts_[1], 2 * kCodeBits, counts_[2]) ||
      !pack(&trigrams_, counts_[2], kCodeBits, 0)) {
    return false;
  }
  // The 2-grams' ends must name 3-grams; a zero-width field would not.
  if (counts_[2] > 0 && bigrams_.nextBits == 0) return false;

  const char* length = take(sizeof(int32_t));
  if (!length) return false;
  const int32_t textBytes = readAt<int32_t>(length);
  const char* text = textBytes > 0 ? take(static_cast<uint64_t>(textBytes)) : nullptr;
  if (!text || at != end || text[textBytes - 1] != '\0') return false;
  wordStarts_.reserve(counts_[0] + 1);
  wordStarts_.push_back(0);
  for (int32_t i = 0; i < textBytes; ++i) {
    if (text[i] == '\0') wordStarts_.push_back(static_cast<uint32_t>(i + 1));
  }
  if (wordStarts_.size() != counts_[0] + 1) return false;
  wordText_ = text;

  // Ids by word; where a word is listed twice its first id stands, as in
  // sphinxbase.
  ids_.build(counts_[0], [this](uint32_t id) { return word(static_cast<int32_t>(id)); });
  return true;
}

std::string_view TrieFile::word(int32_t id) const {
  const auto i = static_cast<size_t>(id);
  return {wordText_ + wordStarts_[i], wordStarts_[i + 1] - wordStarts_[i] - 1};
}

int32_t TrieFile::find(std::string_view w) const {
  return static_cast<int32_t>(
      ids_.find(w, [this](uint32_t id) { return word(static_cast<int32_t>(id)); }));
}

TrieFile::Unigram TrieFile::unigram(int32_t id) const {
  const char* at = unigrams_ + static_cast<size_t>(id) * kUnigramBytes;
  return {readAt<float>(at),
          readAt<float>(at + 4),
          {readAt<uint32_t>(at + 8), readAt<uint32_t>(at + 8 + kUnigramBytes)}};
}

int64_t TrieFile::findIn(const Packed& packed, uint32_t key, Range* range) const {
  // A damaged file's ranges could point past the array.
  if (range->begin > range->end || range->end > packed.records) return -1;
  // Interpolation search between the records just outside the range,
  // taken to hold ids 0 and the vocabulary's size, in sphinxbase's 32-bit
  // arithmetic.
  uint32_t beforeAt = range->begin - 1, beforeWord = 0;
  uint32_t afterAt = range->end, afterWord = packed.maxWord;
  // Each step narrows the range while the ids are sorted; a damaged file's
  // need not be.
  for (uint32_t steps = 0; afterAt - beforeAt > 1; ++steps) {
    const uint32_t span = afterWord - beforeWord + 1;
    if (span == 0 || steps > packed.records) return -1;
    const uint32_t pivot = beforeAt + 1 + (key - beforeWord) * (afterAt - beforeAt - 1) / span;
    if (pivot >= packed.records) return -1;
    const uint32_t mid = readBits(packed.bits, pivot * packed.totalBits, packed.wordMask);
    if (mid < key) {
      beforeAt = pivot;
      beforeWord = mid;
    } else if (mid > key) {
      afterAt = pivot;
      afterWord = mid;
    } else {
      const uint32_t at = pivot * packed.totalBits + packed.wordBits;
      if (packed.nextBits > 0) {
        const uint32_t next = at + packed.payloadBits;
        range->begin = readBits(packed.bits, next, packed.nextMask);
        range->end = readBits(packed.bits, next + packed.totalBits, packed.nextMask);
      }
      return at;
    }
  }
  return -1;
}

float TrieFile::bigramBackoff(uint32_t at) const {
  return readAt<float>(quant_ +
                       (kBigramBackoff * kTableFloats + readBits(bigrams_.bits, at, kCodeMask)) *
                           sizeof(float));
}

float TrieFile::bigramProb(uint32_t at) const {
  return readAt<float>(
      quant_ + (kBigramProb * kTableFloats + readBits(bigrams_.bits, at + kCodeBits, kCodeMask)) *
                   sizeof(float));
}

float TrieFile::trigramProb(uint32_t at) const {
  return readAt<float>(quant_ +
                       (kTrigramProb * kTableFloats + readBits(trigrams_.bits, at, kCodeMask)) *
                           sizeof(float));
}

// The trie holds an n-gram under its last word, then the words before it,
// nearest first. Sums are of floats, in sphinxbase's order, so that they
// round as its do.
float TrieFile::scoreOf(int32_t word, const int32_t* history, int n) const {
  const Unigram u = unigram(word);
  float prob = u.prob;
  if (n == 0) return prob;
  Range range = u.next;
  if (n == 1) {
    // P(word | h) where listed, else back off to P(word) with h's weight.
    const int64_t at = findIn(bigrams_, static_cast<uint32_t>(history[0]), &range);
    if (at >= 0) return bigramProb(static_cast<uint32_t>(at));
    float backoff = 0.0f;
    backoff += unigram(history[0]).backoff;
    return prob + backoff;
  }
  // The back-off weight of the 2-gram h2 h1 where listed: needed only when
  // the 3-gram is not.
  auto pairBackoff = [&] {
    Range historyRange = unigram(history[0]).next;
    const int64_t pair = findIn(bigrams_, static_cast<uint32_t>(history[1]), &historyRange);
    return pair >= 0 ? bigramBackoff(static_cast<uint32_t>(pair)) : 0.0f;
  };
  const int64_t bigram = findIn(bigrams_, static_cast<uint32_t>(history[0]), &range);
  if (bigram < 0) {
    prob += unigram(history[0]).backoff;
    prob += pairBackoff();
    return prob;
  }
  prob = bigramProb(static_cast<uint32_t>(bigram));
  const int64_t trigram = findIn(trigrams_, static_cast<uint32_t>(history[1]), &range);
  if (trigram < 0) return prob + pairBackoff();
  return trigramProb(static_cast<uint32_t>(trigram));
}

int32_t TrieFile::score(int32_t word, const int32_t* history, int n) const {
  if (n > kOrder - 1) n = kOrder - 1;
  for (int i = 0; i < n; ++i) {
    if (history[i] < 0) n = i;
  }
  // Rounded toward zero, then weighted by 1 with no insertion penalty, as
  // sphinxbase does in single precision. A damaged file's score may not be
  // a number, or not one that fits; the processor's conversion makes those
  // the least integer, and so does this.
  const float score = scoreOf(word, history, n);
  if (!(score > -2147483648.0f && score < 2147483648.0f)) return INT32_MIN;
  const auto raw = static_cast<int32_t>(score);
  return static_cast<int32_t>(static_cast<float>(raw));
}

}  // namespace qb
