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
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/string_index.h"

namespace qb {

// Whether a text is made only of the letters A-Z.
bool isLetters(std::string_view text);

// The canonical form of a letter pattern: each letter replaced by its number
// in order of first appearance (1 to 26), one byte each; two texts of A-Z
// have the same pattern exactly when their forms are equal. Returns a hash
// of the form. REQUIRES: isLetters(text).
uint64_t canonicalForm(std::string_view text, std::string* form);

class WordList {
 public:
  WordList()
      : indexOnce_(std::make_unique<std::once_flag>()),
        setOnce_(std::make_unique<std::once_flag>()) {}

  // REQUIRES: neither withPatternOf nor contains has been called yet.
  void append(std::string entry) { entries_.push_back(std::move(entry)); }
  void reserve(size_t count) { entries_.reserve(count); }

  [[nodiscard]] const std::vector<std::string>& entries() const { return entries_; }
  [[nodiscard]] size_t size() const { return entries_.size(); }
  [[nodiscard]] const std::string& operator[](size_t i) const { return entries_[i]; }

  // Positions (in entries()) of the entries made of A-Z that have the letter
  // pattern of `word`, in order. REQUIRES: isLetters(word).
  // The first call indexes the list by pattern (each entry's pattern is
  // computed once); it is safe from several threads.
  [[nodiscard]] std::span<const uint32_t> withPatternOf(std::string_view word) const;

  // Whether `word` is an entry. The first call tables the entries by their
  // hash; it is safe from several threads.
  [[nodiscard]] bool contains(std::string_view word) const;

 private:
  void buildIndex() const;
  void addToIndex(uint32_t position) const;
  // The number of the pattern whose canonical form (see the .cc) is
  // `canonical`, or -1.
  [[nodiscard]] int findPattern(std::string_view canonical, uint64_t hash) const;
  void growTable() const;

  std::vector<std::string> entries_;
  // An index from letter pattern to entries, so that a cipher word finds
  // its candidates without scanning the list: per pattern, its hash, its
  // canonical form and its entries in order; an open-addressing table of
  // pattern numbers + 1. Built when first needed: a session uses only the
  // lengths of the words it cracks.
  std::unique_ptr<std::once_flag> indexOnce_;
  mutable std::vector<uint64_t> patternHash_;
  mutable std::vector<std::string> patternForm_;
  mutable std::vector<std::vector<uint32_t>> patternEntries_;
  mutable std::vector<uint32_t> table_;
  std::unique_ptr<std::once_flag> setOnce_;
  mutable StringIndex<> set_;  // positions by entry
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
  // Makes room for `count` entries of `length` characters. REQUIRES: count > 0
  // and length < slotCount().
  void reserve(size_t length, size_t count);

 private:
  std::vector<std::optional<WordList>> slots_;
};

}  // namespace qb

#endif  // QB_WORDS_WORD_TABLE_H_
