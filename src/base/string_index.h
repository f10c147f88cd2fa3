// Strings numbered 0 to n - 1, tabled by their text, so that a string's
// number is found with a hash and a probe or two. The strings stay where
// they are: the caller gives string i as text(i) when building and finding.
//
// Open addressing with linear probing: each slot holds a number + 1, 0 when
// free, and the table is at least twice as large as the strings.
#ifndef QB_BASE_STRING_INDEX_H_
#define QB_BASE_STRING_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qb {

template <typename Allocator = std::allocator<uint32_t>>
class StringIndex {
 public:
  // Tables strings 0 to count - 1; of equal strings, the first one's number
  // is kept.
  template <typename Text>
  void build(uint32_t count, Text text) {
    size_t size = 16;
    while (size < 2 * size_t{count}) size *= 2;
    slots_.assign(size, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const std::string_view s = text(i);
      for (size_t at = hashOf(s);; at = next(at)) {
        if (slots_[at] == 0) {
          slots_[at] = i + 1;
          break;
        }
        if (text(slots_[at] - 1) == s) break;
      }
    }
  }

  // The number of string `s`, or -1 (always before build()).
  template <typename Text>
  [[nodiscard]] int64_t find(std::string_view s, Text text) const {
    return findIn(slots_, s, text);
  }

  // The slots that build() filled, to be kept and searched later by findIn
  // with the same strings (a table made ahead, by a program built with the
  // same standard library, whose hash it shares).
  [[nodiscard]] std::span<const uint32_t> slots() const { return slots_; }

  // As find, in slots that an index of the same strings built.
  template <typename Text>
  [[nodiscard]] static int64_t findIn(std::span<const uint32_t> slots, std::string_view s,
                                      Text text) {
    if (slots.empty()) return -1;
    const size_t mask = slots.size() - 1;
    for (size_t at = std::hash<std::string_view>{}(s)&mask; slots[at] != 0; at = (at + 1) & mask) {
      if (text(slots[at] - 1) == s) return slots[at] - 1;
    }
    return -1;
  }

 private:
  size_t hashOf(std::string_view s) const {
    return std::hash<std::string_view>{}(s) & (slots_.size() - 1);
  }
  size_t next(size_t at) const { return (at + 1) & (slots_.size() - 1); }

  std::vector<uint32_t, Allocator> slots_;
};

}  // namespace qb

#endif  // QB_BASE_STRING_INDEX_H_
