#include "nobreaks/letter_run.h"

#include "words/characters.h"

namespace qb {

std::vector<uint8_t> letterCodes(std::string_view text) {
  std::vector<uint8_t> codes;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') codes.push_back(static_cast<uint8_t>(c - 'A'));
    if (c >= 'a' && c <= 'z') codes.push_back(static_cast<uint8_t>(c - 'a'));
  }
  return codes;
}

std::string withBreaks(std::string_view text, const std::vector<size_t>& parts,
                       const PlainOf* key) {
  std::string out;
  size_t part = 0, leftInPart = parts.empty() ? 0 : parts[0];
  for (char c : text) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    if (!upper && !lower) {
      if (!isBlank(c)) out += c;
      continue;
    }
    // The space waits for the next letter, so punctuation stays with the word before it: "abc,de"
    // with parts 3 and 2 and no key gives "ABC, DE".
    if (leftInPart == 0 && part + 1 < parts.size()) {
      leftInPart = parts[++part];
      out += ' ';
    }
    if (leftInPart > 0) --leftInPart;
    const auto code = static_cast<uint8_t>(upper ? c - 'A' : c - 'a');
    const char plain = static_cast<char>('A' + (key ? (*key)[code] : code));
    // Lower case survives only with a key.
    out += lower && key ? static_cast<char>(plain - 'A' + 'a') : plain;
  }
  return out;
}

}  // namespace qb
