#include "words/name_list.h"

#include <charconv>
#include <cmath>
#include <numeric>

#include "words/word_lists.h"

namespace qb {

namespace {

// Calls take(line) for each line of `text` (CR, LF or CR LF between them).
template <typename Take>
void forEachLine(std::string_view text, Take take) {
  size_t at = 0;
  while (at < text.size()) {
    // A plain scan: find_first_of looks each character up in the set.
    size_t end = at;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    take(text.substr(at, end - at));
    at = end + 1;
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
}

// Calls take(surname, given) for each "SURNAME INITIALS" line of `text`.
template <typename Take>
void forEachPerson(std::string_view text, Take take) {
  forEachLine(text, [&](std::string_view line) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view surname = line.substr(0, blank), given = line.substr(blank + 1);
    if (surname.empty() || given.empty() || !isLetters(surname) || !isLetters(given)) return;
    take(surname, given);
  });
}

}  // namespace

NameList::NameList(std::string_view text, std::string_view initials)
    : text_(text), initialsText_(initials) {
  ownStarts_.reserve(text.size() / 12);
  ownLengths_.reserve(text.size() / 12);
  ownWeights_.reserve(text.size() / 12);
  forEachLine(text, [&](std::string_view line) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view name = line.substr(0, blank);
    float score = 0;
    const std::string_view number = line.substr(blank + 1);
    if (std::from_chars(number.data(), number.data() + number.size(), score).ec != std::errc() ||
        name.empty() || name.size() >= kDictionarySlots || !isLetters(name)) {
      return;
    }
    ownStarts_.push_back(static_cast<uint32_t>(name.data() - text.data()));
    ownLengths_.push_back(static_cast<uint16_t>(name.size()));
    ownWeights_.push_back(score);
  });
  starts_ = ownStarts_;
  lengths_ = ownLengths_;
  weights_ = ownWeights_;
  weighInitials();
}

NameList::NameList(std::string_view text, const NameTable& table, std::string_view initials)
    : text_(text),
      initialsText_(initials),
      starts_(table.starts),
      lengths_(table.lengths),
      weights_(table.weights),
      slots_(table.slots) {
  weighInitials();
}

void NameList::weighInitials() {
  std::array<double, 26> mass{}, givenInitials{};
  forEachPerson(initialsText_, [&](std::string_view, std::string_view given) {
    for (char c : given) ++givenInitials[static_cast<size_t>(c - 'A')];
  });
  // People's initials where the list has them (each letter once more, so
  // that none is impossible), else the names' first letters.
  const bool people = std::accumulate(givenInitials.begin(), givenInitials.end(), 0.0) > 0;
  if (people) {
    for (size_t c = 0; c < 26; ++c) mass[c] = givenInitials[c] + 1;
  } else {
    for (size_t i = 0; i < starts_.size(); ++i) {
      mass[static_cast<size_t>(name(i)[0] - 'A')] += std::pow(10.0, weights_[i]);
    }
  }
  const double total = std::accumulate(mass.begin(), mass.end(), 0.0);
  for (size_t c = 0; c < 26; ++c) {
    // A letter no name begins with is still a possible initial, if a rare one.
    initials_[c] =
        total > 0 ? std::log10(std::max(mass[c], total * 1e-4) / total) : -std::log10(26);
  }
}

NameTable NameList::tabled() const { return {starts_, lengths_, weights_, slots()}; }

const WordTable& NameList::table() const {
  std::call_once(tableOnce_, [this] {
    table_ = std::make_unique<WordTable>(kDictionarySlots, false);
    std::vector<size_t> count(kDictionarySlots);
    for (uint16_t length : lengths_) ++count[length];
    for (size_t length = 0; length < count.size(); ++length) {
      if (count[length] > 0) table_->reserve(length, count[length]);
    }
    for (size_t i = 0; i < starts_.size(); ++i) table_->add(std::string(name(i)));
  });
  return *table_;
}

std::span<const uint32_t> NameList::slots() const {
  if (!slots_.empty()) return slots_;
  std::call_once(indexOnce_, [&] {
    index_.build(static_cast<uint32_t>(starts_.size()), [this](uint32_t i) { return name(i); });
  });
  return index_.slots();
}

std::optional<double> NameList::weight(std::string_view name) const {
  const int64_t i =
      StringIndex<>::findIn(slots(), name, [this](uint32_t i) { return this->name(i); });
  if (i < 0) return std::nullopt;
  return weights_[static_cast<size_t>(i)];
}

const std::vector<std::string>* NameList::initialsOf(std::string_view surname) const {
  std::call_once(initialsOnce_, [this] {
    forEachPerson(initialsText_, [&](std::string_view surname, std::string_view given) {
      initialsOf_[std::string(surname)].emplace_back(given);
    });
  });
  const auto it = initialsOf_.find(std::string(surname));
  return it == initialsOf_.end() ? nullptr : &it->second;
}

}  // namespace qb
