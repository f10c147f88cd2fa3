#include "words/word_table.h"

#include <array>

namespace qb {

uint64_t canonicalForm(std::string_view text, std::string* form) {
  std::array<char, 26> number{};
  char next = 1;
  uint64_t hash = 0xcbf29ce484222325u;
  form->resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char& n = number[static_cast<size_t>(text[i] - 'A')];
    // Zero means not yet seen, so numbers start at 1. "HELLO" and "JBSSD" both give the bytes 1,
    // 2, 3, 3, 4.
    if (n == 0) n = next++;
    (*form)[i] = n;
    hash = (hash ^ static_cast<uint8_t>(n)) * 0x100000001b3u;
  }
  // Mixes high bits into the low ones, which choose the slot in table_.
  return hash ^ (hash >> 29);
}

bool isLetters(std::string_view text) {
  for (char c : text) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

int WordList::findPattern(std::string_view canonical, uint64_t hash) const {
  if (table_.empty()) return -1;
  const size_t mask = table_.size() - 1;
  // The probe ends because addToIndex keeps at least half of the slots free.
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint32_t slot = table_[at];
    if (slot == 0) return -1;
    const size_t pattern = slot - 1;
    // Different patterns can share a hash, so the forms have the last word.
    if (patternHash_[pattern] == hash && patternForm_[pattern] == canonical) {
      return static_cast<int>(pattern);
    }
  }
}

void WordList::growTable() const {
  // Doubling from 64 keeps the size a power of two, which the mask needs. Pattern numbers do not
  // change; only their slots do.
  std::vector<uint32_t> table(table_.empty() ? 64 : table_.size() * 2, 0);
  const size_t mask = table.size() - 1;
  for (size_t pattern = 0; pattern < patternHash_.size(); ++pattern) {
    size_t at = patternHash_[pattern] & mask;
    while (table[at] != 0) at = (at + 1) & mask;
    table[at] = static_cast<uint32_t>(pattern + 1);
  }
  table_ = std::move(table);
}

void WordList::buildIndex() const {
  for (size_t i = 0; i < entries_.size(); ++i) addToIndex(static_cast<uint32_t>(i));
}

void WordList::addToIndex(uint32_t position) const {
  const std::string& added = entries_[position];
  // canonicalForm uses each character as an index from 'A', so other entries must not reach it.
  if (!isLetters(added)) return;
  std::string form;
  const uint64_t hash = canonicalForm(added, &form);
  const int found = findPattern(form, hash);
  if (found >= 0) {
    patternEntries_[static_cast<size_t>(found)].push_back(position);
    return;
  }
  // Must run before the new pattern is pushed, or growTable would place it and the code below
  // would place it again. The 33rd pattern gives 66 > 64, so the table grows to 128.
  if ((patternHash_.size() + 1) * 2 > table_.size()) growTable();
  patternHash_.push_back(hash);
  patternForm_.push_back(std::move(form));
  patternEntries_.push_back({position});
  const size_t mask = table_.size() - 1;
  size_t at = hash & mask;
  while (table_[at] != 0) at = (at + 1) & mask;
  table_[at] = static_cast<uint32_t>(patternHash_.size());
}

bool WordList::contains(std::string_view word) const {
  auto entry = [this](uint32_t i) -> std::string_view { return entries_[i]; };
  std::call_once(*setOnce_, [&] { set_.build(static_cast<uint32_t>(entries_.size()), entry); });
  return set_.find(word, entry) >= 0;
}

std::span<const uint32_t> WordList::withPatternOf(std::string_view word) const {
  std::call_once(*indexOnce_, [this] { buildIndex(); });
  std::string form;
  const uint64_t hash = canonicalForm(word, &form);
  const int pattern = findPattern(form, hash);
  if (pattern < 0) return {};
  return patternEntries_[static_cast<size_t>(pattern)];
}

WordTable::WordTable(size_t slots, bool everySlotAList) : slots_(slots) {
  if (everySlotAList) {
    for (auto& slot : slots_) slot.emplace();
  }
}

const WordList* WordTable::list(size_t n) const {
  if (n >= slots_.size() || !slots_[n]) return nullptr;
  return &*slots_[n];
}

void WordTable::reserve(size_t length, size_t count) {
  auto& slot = slots_[length];
  if (!slot) slot.emplace();
  slot->reserve(count);
}

void WordTable::add(std::string entry) {
  auto& slot = slots_[entry.size()];
  if (!slot) slot.emplace();
  slot->append(std::move(entry));
}

}  // namespace qb
