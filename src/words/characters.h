// The classes of characters the program tells apart in a cryptogram.
#ifndef QB_WORDS_CHARACTERS_H_
#define QB_WORDS_CHARACTERS_H_

#include <algorithm>
#include <string_view>

namespace qb {

// A letter of the English alphabet, A-Z or a-z; nothing else counts as one.
[[nodiscard]] constexpr bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// An upper-case letter A-Z: what a letter of an upper-cased text is.
[[nodiscard]] constexpr bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The characters that separate the words of a cryptogram: blank, tab, line
// feed, carriage return and form feed (a vertical tab is none).
[[nodiscard]] constexpr bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
// Whether a text holds nothing but them (or nothing at all): it has no word.
[[nodiscard]] constexpr bool isBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return isBlank(c); });
}

}  // namespace qb

#endif  // QB_WORDS_CHARACTERS_H_
