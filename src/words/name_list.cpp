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

}  // namespace

NameList::NameList(std::string_view text, std::string_view initials) {
  std::array<double, 26> mass{}, givenInitials{};
  forEachLine(initials, [&](std::string_view line) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view surname = line.substr(0, blank), given = line.substr(blank + 1);
    if (surname.empty() || given.empty() || !isLetters(surname) || !isLetters(given)) return;
    initialsOf_[std::string(surname)].emplace_back(given);
    for (char c : given) ++givenInitials[static_cast<size_t>(c - 'A')];
  });
  const bool people = std::accumulate(givenInitials.begin(), givenInitials.end(), 0.0) > 0;
  names_.reserve(text.size() / 12);
  weights_.reserve(text.size() / 12);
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
    names_.push_back(name);
    weights_.push_back(score);
    if (!people) mass[static_cast<size_t>(name[0] - 'A')] += std::pow(10.0, score);
  });
  // People's initials where the list has them (each letter once more, so
  // that none is impossible), else the names' first letters.
  if (people) {
    for (size_t c = 0; c < 26; ++c) mass[c] = givenInitials[c] + 1;
  }
  const double total = std::accumulate(mass.begin(), mass.end(), 0.0);
  for (size_t c = 0; c < 26; ++c) {
    // A letter no name begins with is still a possible initial, if a rare one.
    initials_[c] =
        total > 0 ? std::log10(std::max(mass[c], total * 1e-4) / total) : -std::log10(26);
  }
}

const WordTable& NameList::table() const {
  std::call_once(tableOnce_, [this] {
    table_ = std::make_unique<WordTable>(kDictionarySlots, false);
    for (std::string_view name : names_) table_->add(std::string(name));
  });
  return *table_;
}

std::optional<double> NameList::weight(std::string_view name) const {
  auto text = [this](uint32_t i) { return names_[i]; };
  std::call_once(indexOnce_, [&] { index_.build(static_cast<uint32_t>(names_.size()), text); });
  const int64_t i = index_.find(name, text);
  if (i < 0) return std::nullopt;
  return weights_[static_cast<size_t>(i)];
}

const std::vector<std::string>* NameList::initialsOf(std::string_view surname) const {
  const auto it = initialsOf_.find(std::string(surname));
  return it == initialsOf_.end() ? nullptr : &it->second;
}

}  // namespace qb
