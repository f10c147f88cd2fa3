#include "words/letter_case.h"

#include <algorithm>

namespace qb {

std::string inCaseOf(std::string_view cryptogram, std::string_view decoded) {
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
