/*
 * Lower-cases decoded letters to match the cryptogram, place by place when the two texts line up,
 * otherwise by pairing letters in order.
 */
#include "words/letter_case.h"

#include <algorithm>

namespace qb {

namespace {

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

std::string inLetterOrder(std::string_view cryptogram, std::string_view decoded) {
  std::string text(decoded);
  size_t next = 0;  // in the cryptogram
  for (char& plain : text) {
    if (!isUpper(plain) && plain != '*') continue;
    while (next < cryptogram.size() && !isLower(cryptogram[next]) && !isUpper(cryptogram[next])) {
      ++next;
    }
    if (next == cryptogram.size()) break;
    // A '*' uses up a cryptogram letter too, which keeps later letters in step: "aB c" with "X *Y"
    // gives "x *y", the '*' standing for B.
    if (isLower(cryptogram[next++]) && isUpper(plain)) plain = static_cast<char>(plain - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string inCaseOf(std::string_view cryptogram, std::string_view decoded, bool samePlaces) {
  if (!samePlaces) return inLetterOrder(cryptogram, decoded);
  std::string text(decoded);
  const size_t shared = std::min(cryptogram.size(), text.size());
  for (size_t i = 0; i < shared; ++i) {
    const char cipher = cryptogram[i];
    char& plain = text[i];
    if (cipher >= 'a' && cipher <= 'z' && plain >= 'A' && plain <= 'Z') {
      plain = static_cast<char>(plain - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace qb
