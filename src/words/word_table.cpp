#include "words/word_table.h"

#include <array>

namespace qb {

std::optional<std::string> letterShape(std::string_view text) {
  std::array<char, 26> number{};
  char next = 1;
  std::string shape(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c < 'A' || c > 'Z') return std::nullopt;
    char& n = number[static_cast<size_t>(c - 'A')];
    if (n == 0) n = next++;
    shape[i] = n;
  }
  return shape;
}

void WordList::append(std::string entry) {
  if (std::optional<std::string> shape = letterShape(entry)) {
    byShape_[*std::move(shape)].push_back(static_cast<uint32_t>(entries_.size()));
  }
  entries_.push_back(std::move(entry));
}

std::span<const uint32_t> WordList::withShape(std::string_view shape) const {
  auto it = byShape_.find(std::string(shape));
  if (it == byShape_.end()) return {};
  return it->second;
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

void WordTable::add(std::string entry) {
  auto& slot = slots_[entry.size()];
  if (!slot) slot.emplace();
  slot->append(std::move(entry));
}

}  // namespace qb
