// Enciphering a sentence with a random substitution key, so that users can
// make their own puzzles.
#ifndef QB_SEARCH_ENCIPHER_H_
#define QB_SEARCH_ENCIPHER_H_

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace qb {

// A key as the 26 cipher letters of plain A to Z: a random permutation in
// which no letter stands for itself.
std::array<char, 26> randomCipherKey(std::mt19937_64& random);

// Upper-cases a-z and replaces each A-Z by its cipher letter; everything else
// is kept.
std::string encipher(std::string_view text, const std::array<char, 26>& cipherOf);

// The same key the way round that solving gives it: for cipher letters A to
// Z, the plain letter of each.
std::string plainLetters(const std::array<char, 26>& cipherOf);

}  // namespace qb

#endif  // QB_SEARCH_ENCIPHER_H_
