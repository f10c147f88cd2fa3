#include "request/encryption.h"

#include <array>

#include "search/encipher.h"

namespace qb {

Encrypter::Encrypter(std::optional<uint64_t> seed)
    : random_(seed ? *seed : std::random_device{}()) {}

Encryption Encrypter::encrypt(std::string_view text) {
  const std::array<char, 26> cipherOf = randomCipherKey(random_);
  return {encipher(text, cipherOf), plainLetters(cipherOf),
          std::string(cipherOf.begin(), cipherOf.end())};
}

Encryption encryptText(std::string_view text, std::optional<uint64_t> seed) {
  return Encrypter(seed).encrypt(text);
}

}  // namespace qb
