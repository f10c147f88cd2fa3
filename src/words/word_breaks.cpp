#include "words/word_breaks.h"

#include <cstddef>
#include <vector>

#include "words/characters.h"

namespace qb {

bool lacksWordBreaks(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    // Blanks at the end of the text leave i equal to start, and this test keeps them from adding
    // an empty token.
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  if (tokens.size() == 1) {
    size_t letters = 0;
    // Other characters do not count: 19 letters and a full stop make 20 characters but stay below
    // kRunLetters.
    for (char c : tokens[0]) letters += isLetter(c) ? 1 : 0;
    return letters >= kRunLetters;
  }
  // An empty or blank text has no tokens and also ends here.
  if (tokens.size() < kFewestGroups) return false;
  for (size_t t = 0; t < tokens.size(); ++t) {
    for (char c : tokens[t]) {
      if (!isLetter(c)) return false;
    }
    if (t + 1 < tokens.size() ? tokens[t].size() != 5 : tokens[t].size() > 5) return false;
  }
  return true;
}

bool readWithoutBreaks(std::string_view text, WordBreaks choice) {
  switch (choice) {
    case WordBreaks::kKept:
      return false;
    case WordBreaks::kNone:
      return true;
    case WordBreaks::kAuto:
      break;
  }
  return lacksWordBreaks(text);
}

std::optional<WordBreaks> wordBreaksNamed(std::string_view name) {
  if (name == "auto") return WordBreaks::kAuto;
  if (name == "kept") return WordBreaks::kKept;
  if (name == "none") return WordBreaks::kNone;
  return std::nullopt;
}

std::string_view wordBreaksName(WordBreaks choice) {
  switch (choice) {
    case WordBreaks::kKept:
      return "kept";
    case WordBreaks::kNone:
      return "none";
    case WordBreaks::kAuto:
      break;
  }
  return "auto";
}

}  // namespace qb
