#include "words/name_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "words/word_lists.h"

namespace qb {

std::string_view builtinNamesText();
std::string_view builtinInitialsText();

namespace {

// Calls take(line) for each line of `text` (CR, LF or CR LF between them).
template <typename Take>
void forEachLine(std::string_view text, Take take) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    take(text.substr(at, end - at));
    at = end + 1;
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
}

}  // namespace

NameList::NameList(std::string_view text, std::string_view initials)
    : table_(kDictionarySlots, false) {
  std::array<double, 26> mass{};
  forEachLine(initials, [&](std::string_view line) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view surname = line.substr(0, blank), given = line.substr(blank + 1);
    if (surname.empty() || given.empty() || !isLetters(surname) || !isLetters(given)) return;
    initialsOf_[std::string(surname)].emplace_back(given);
  });
  forEachLine(text, [&](std::string_view line) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return;
    const std::string_view name = line.substr(0, blank);
    double score = 0;
    const std::string_view number = line.substr(blank + 1);
    if (std::from_chars(number.data(), number.data() + number.size(), score).ec != std::errc() ||
        name.empty() || name.size() >= kDictionarySlots || !isLetters(name)) {
      return;
    }
    if (!weights_.emplace(std::string(name), score).second) return;
    table_.add(std::string(name));
    mass[static_cast<size_t>(name[0] - 'A')] += std::pow(10.0, score);
  });
  const double total = std::accumulate(mass.begin(), mass.end(), 0.0);
  for (size_t c = 0; c < 26; ++c) {
    // A letter no name begins with is still a possible initial, if a rare one.
    initials_[c] =
        total > 0 ? std::log10(std::max(mass[c], total * 1e-4) / total) : -std::log10(26);
    byLikelihood_.push_back(static_cast<char>('A' + c));
  }
  std::stable_sort(byLikelihood_.begin(), byLikelihood_.end(), [&](char a, char b) {
    return initials_[static_cast<size_t>(a - 'A')] > initials_[static_cast<size_t>(b - 'A')];
  });
}

std::optional<double> NameList::weight(std::string_view name) const {
  const auto it = weights_.find(std::string(name));
  if (it == weights_.end()) return std::nullopt;
  return it->second;
}

const std::vector<std::string>* NameList::initialsOf(std::string_view surname) const {
  const auto it = initialsOf_.find(std::string(surname));
  return it == initialsOf_.end() ? nullptr : &it->second;
}

const NameList& builtinNames() {
  static const NameList names(builtinNamesText(), builtinInitialsText());
  return names;
}

}  // namespace qb
