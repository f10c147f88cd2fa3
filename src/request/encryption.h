// Sentences enciphered to make puzzles, as every face makes them: each with a
// random key in which no letter stands for itself, drawn from a generator
// that a seed makes repeatable.
#ifndef QB_REQUEST_ENCRYPTION_H_
#define QB_REQUEST_ENCRYPTION_H_

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace qb {

struct Encryption {
  std::string cryptogram;
  std::string key;       // the plain letter of cipher A..Z, as a solved key gives it
  std::string cipherOf;  // the same key the way round: the cipher letter of plain A..Z
};

// Draws the keys of several sentences in turn from one generator.
class Encrypter {
 public:
  // Without a seed, the keys differ from run to run.
  explicit Encrypter(std::optional<uint64_t> seed);
  [[nodiscard]] Encryption encrypt(std::string_view text);

 private:
  std::mt19937_64 random_;
};

// One sentence with a key of its own: the same seed gives the same key.
[[nodiscard]] Encryption encryptText(std::string_view text, std::optional<uint64_t> seed);

}  // namespace qb

#endif  // QB_REQUEST_ENCRYPTION_H_
