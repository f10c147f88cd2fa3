#include "solver/key.h"

#include <algorithm>

namespace qb {

// The word pair is recorded last, so it wins over base where both set a letter. Entries that base
// leaves undecided keep their present value.
void Key::addInfo(std::string_view cipher, std::string_view plain, const Key& base) {
  for (size_t i = 0; i < theKey_.size(); ++i) {
    if (isDecided(base.theKey_[i])) theKey_[i] = base.theKey_[i];
  }
  addInfo(cipher, plain);
}

std::string keyText(const Key::Table& key) {
  std::string text(key.size(), '*');
  for (size_t c = 0; c < key.size(); ++c) {
    if (isDecided(key[c])) text[c] = key[c];
  }
  return text;
}

std::string solutionText(std::string_view upperText, const Key::Table& key) {
  std::string text;
  decodeInto(upperText, key, &text);
  return text;
}

void Key::addInfo(std::string_view cipher, std::string_view plain) {
  const size_t n = std::min(cipher.size(), plain.size());
  for (size_t i = 0; i < n; ++i) {
    const char c = cipher[i];
    // The plain character is stored as it is, so one outside A-Z leaves the entry undecided for
    // isDecided.
    if (c >= 'A' && c <= 'Z') theKey_[static_cast<size_t>(c - 'A')] = plain[i];
  }
}

}  // namespace qb
