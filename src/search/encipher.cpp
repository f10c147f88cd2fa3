#include "search/encipher.h"

#include <algorithm>
#include <numeric>

namespace qb {

std::array<char, 26> randomCipherKey(std::mt19937_64& random) {
  std::array<char, 26> key;
  std::iota(key.begin(), key.end(), 'A');
  // Shuffling until no letter is fixed gives every such key the same chance;
  // about one shuffle in e succeeds.
  auto hasFixedLetter = [&key] {
    for (size_t i = 0; i < key.size(); ++i) {
      if (key[i] == static_cast<char>('A' + i)) return true;
    }
    return false;
  };
  do {
    std::shuffle(key.begin(), key.end(), random);
  } while (hasFixedLetter());
  return key;
}

std::string encipher(std::string_view text, const std::array<char, 26>& cipherOf) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') c = cipherOf[static_cast<size_t>(c - 'A')];
  }
  return out;
}

std::string plainLetters(const std::array<char, 26>& cipherOf) {
  std::string key(cipherOf.size(), '*');
  for (size_t plain = 0; plain < cipherOf.size(); ++plain) {
    key[static_cast<size_t>(cipherOf[plain] - 'A')] = static_cast<char>('A' + plain);
  }
  return key;
}

}  // namespace qb
