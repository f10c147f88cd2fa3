#include "words/attribution.h"

#include <algorithm>

#include "words/characters.h"

namespace qb {

namespace {

// The words of a text: runs of letters and apostrophes.
size_t wordCount(std::string_view text) {
  size_t count = 0;
  bool in = false;
  for (char c : text) {
    const bool letter = isLetter(c);
    if (letter && !in) ++count;
    in = letter || (in && c == '\'');
  }
  return count;
}

constexpr std::string_view kEmDash = "\xE2\x80\x94";

}  // namespace

size_t attributionStart(std::string_view text) {
  // The last dash: an em dash, "--", or a "-" with a blank on each side.
  size_t best = std::string_view::npos, bestEnd = 0;
  auto consider = [&](size_t at, size_t length) {
    if (at != std::string_view::npos && (best == std::string_view::npos || at > best)) {
      best = at;
      bestEnd = at + length;
    }
  };
  consider(text.rfind(kEmDash), kEmDash.size());
  consider(text.rfind("--"), 2);
  consider(text.rfind(" - "), 3);
  if (best == std::string_view::npos) return best;
  const size_t words = wordCount(text.substr(bestEnd));
  if (words == 0 || words > kAttributionWords || wordCount(text.substr(0, best)) == 0) {
    return std::string_view::npos;
  }
  size_t before = best;
  while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
  const char end = before > 0 ? text[before - 1] : ' ';
  if (end != '.' && end != '!' && end != '?' && end != '\'' && end != '"') {
    return std::string_view::npos;
  }
  return bestEnd;
}

}  // namespace qb
