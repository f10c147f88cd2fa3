// One climb of the search for cryptograms without word breaks: from a key,
// swap the plain letters of two cipher letters (or give a cipher letter a
// plain letter no other uses) whenever that makes the decoding likelier,
// until no swap does.
//
// A decoding's score is its letter 4-gram score (LetterQuadgrams) plus
// `wordWeight` times the score of its likeliest split into words
// (WordSegmenter): the letters alone rate nonsense made of common letter
// runs too high in a short text, while the words see that it splits into
// no words.
//
// Letters known beforehand are never swapped. A climber is used by one
// thread; the models it reads may be shared.
#ifndef QB_NOBREAKS_KEY_CLIMBER_H_
#define QB_NOBREAKS_KEY_CLIMBER_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "nobreaks/letter_quadgrams.h"
#include "nobreaks/word_segmenter.h"

namespace qb {

// For each cipher letter 0-25, its plain letter 0-25: always a permutation.
using PlainOf = std::array<uint8_t, 26>;

class KeyClimber {
 public:
  // cipher: the cryptogram's letters as codes 0-25. known: for each cipher
  // letter its plain letter, or -1 when it is free. REQUIRES: known is
  // one-to-one; the models outlive the climber.
  KeyClimber(const LetterQuadgrams& letters, const WordSegmenter& words,
             std::vector<uint8_t> cipher, const std::array<int, 26>& known, double wordWeight);

  // A random key that keeps the known letters.
  PlainOf randomKey(std::mt19937_64& random) const;
  // `key` with `swaps` random swaps of free letters.
  PlainOf shaken(PlainOf key, int swaps, std::mt19937_64& random) const;

  // Climbs from `key` and returns the score of where it ends (*key holds
  // it). Gives up early, returning what it has, when *stop is raised.
  double climb(PlainOf* key, std::mt19937_64& random, const std::atomic<bool>* stop);

  // The score of the decoding under `key`.
  double score(const PlainOf& key);

  // The decoding under `key`, as codes.
  [[nodiscard]] std::vector<uint8_t> decode(const PlainOf& key) const;

 private:
  double current(bool withWords);
  void swapIn(PlainOf* key, uint8_t a, uint8_t b);

  const LetterQuadgrams& letters_;
  const WordSegmenter& words_;
  const std::vector<uint8_t> cipher_;
  const std::array<int, 26> known_;
  const double wordWeight_;
  std::array<std::vector<uint32_t>, 26> at_;        // positions of each cipher letter
  std::vector<uint8_t> free_;                       // cipher letters that may change
  std::vector<std::pair<uint8_t, uint8_t>> pairs_;  // swaps worth trying
  std::vector<uint8_t> plain_;                      // the decoding being climbed
  std::vector<float> scratch_;
};

}  // namespace qb

#endif  // QB_NOBREAKS_KEY_CLIMBER_H_
