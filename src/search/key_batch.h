// The keys of a key search as it hands them on: in batches that share all
// but the letters of the last searched word (KeyBatch), to whoever listens
// (KeySink), and kept compactly for later when a listener needs them again
// (KeyBatchList).
#ifndef QB_SEARCH_KEY_BATCH_H_
#define QB_SEARCH_KEY_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "search/key.h"

namespace qb {

struct SearchWord;

// Keys that share every letter but those of the last word: `base` alone, or
// `base` extended by each chosen candidate of the last word in turn.
class KeyBatch {
 public:
  KeyBatch(const Key::Table& base, const SearchWord* last, std::span<const uint32_t> chosen)
      : base_(base), last_(last), chosen_(chosen) {}

  [[nodiscard]] size_t size() const { return last_ ? chosen_.size() : 1; }
  // The i-th key of the batch. REQUIRES: i < size().
  [[nodiscard]] Key key(size_t i) const;
  // Bit c is set when every key of the batch decides cipher letter c.
  [[nodiscard]] uint32_t decidedLetters() const;

  [[nodiscard]] const Key::Table& base() const { return base_; }
  [[nodiscard]] const SearchWord* last() const { return last_; }
  [[nodiscard]] std::span<const uint32_t> chosen() const { return chosen_; }

 private:
  const Key::Table& base_;
  const SearchWord* last_;
  std::span<const uint32_t> chosen_;
};

// Copies of key batches, kept compactly and in order, to be handed on
// later. A batch costs a few bytes for the letters of its base that differ
// from the previous batch's, and about a byte per key: the last word's
// candidates are kept as variable-length gaps. The bytes are held in blocks
// that never move, so a list that grows large is never copied.
class KeyBatchList {
 public:
  void add(const KeyBatch& batch);
  // Empties the list and gives its memory back.
  void clear();
  [[nodiscard]] size_t keys() const { return keys_; }
  [[nodiscard]] size_t memoryUse() const { return memory_; }
  // The bytes its records fill (memoryUse() less the room left in blocks).
  [[nodiscard]] size_t bytesUsed() const { return used_; }
  // Calls fn(batch) for each batch in order while it returns true; whether
  // every call did. The batch is only valid during the call.
  template <typename Fn>
  bool forEach(Fn&& fn) const {
    return visit(
        [](void* f, const KeyBatch& batch) { return (*static_cast<decltype(&fn)>(f))(batch); },
        &fn);
  }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;  // left uninitialised: only what is used is read
    size_t capacity = 0;
    size_t size = 0;  // bytes used
  };
  // A new block with room for at least `bytes`.
  void grow(size_t bytes);
  bool visit(bool (*fn)(void*, const KeyBatch&), void* context) const;

  std::vector<Block> blocks_;
  std::vector<const SearchWord*> lasts_{nullptr};  // the last words batches name; 0 for none
  size_t last_ = 0;                                // the one named last
  uint8_t* end_ = nullptr;                         // of the last block's bytes used
  size_t room_ = 0;                                // left in the last block
  Key::Table previous_{};                          // the base of the batch added last
  size_t keys_ = 0;
  size_t memory_ = 0;
  size_t used_ = 0;
};

class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void take(const KeyBatch& batch) = 0;
};

}  // namespace qb

#endif  // QB_SEARCH_KEY_BATCH_H_
