// A word list held by entry length: slot n holds every entry of exactly n
// characters, in the order in which they were added. The dictionary table has
// no list in slots whose length never occurs; the contraction table has a list
// (possibly empty) in every slot.
//
// Each list also carries an index from letter shape to entries, so that the
// candidates of a cipher word are found without scanning the whole slot.
#ifndef QB_WORDS_WORD_TABLE_H_
#define QB_WORDS_WORD_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qb {

// The shape of a text made only of A-Z: for every character, the number of
// its letter counted from 1 in order of first appearance, one byte each.
// Two such texts have equal shapes exactly when they have the same letter
// pattern. Returns nullopt when the text holds anything other than A-Z.
std::optional<std::string> letterShape(std::string_view text);

class WordList {
 public:
  void append(std::string entry);

  [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }
  [[nodiscard]] size_t size() const { return entries_.size(); }
  [[nodiscard]] const std::string& operator[](size_t i) const { return entries_[i]; }

  // Positions (in entries()) of the A-Z entries with the given shape, in
  // order. Entries holding any other character are never listed here.
  [[nodiscard]] std::span<const uint32_t> withShape(std::string_view shape) const;

 private:
  std::vector<std::string> entries_;
  std::unordered_map<std::string, std::vector<uint32_t>> byShape_;
};

class WordTable {
 public:
  // REQUIRES: slots > 0. With everySlotAList, each slot starts with an empty
  // list; otherwise a slot gets its list when its first entry arrives.
  WordTable(size_t slots, bool everySlotAList);

  [[nodiscard]] size_t slotCount() const { return slots_.size(); }

  // The list of slot n, or nullptr when the slot has none (also for n past
  // the last slot).
  [[nodiscard]] const WordList* list(size_t n) const;

  // REQUIRES: entry.size() < slotCount().
  void add(std::string entry);

 private:
  std::vector<std::optional<WordList>> slots_;
};

}  // namespace qb

#endif  // QB_WORDS_WORD_TABLE_H_
