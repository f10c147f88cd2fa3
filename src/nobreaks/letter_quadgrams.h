// How running English text is spelled, letter by letter: the probability of
// each letter given the three before it, across word breaks, built from the
// letter 4-gram counts of data/letters4.txt (see data/README.md).
//
// Letters are codes 0-25 (A-Z). Scores are log10 probabilities; higher is
// likelier. Immutable once built, so safe to share between threads.
#ifndef QB_NOBREAKS_LETTER_QUADGRAMS_H_
#define QB_NOBREAKS_LETTER_QUADGRAMS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qb {

// The counts compiled into the program (letters4.txt), in the form below.
std::string_view builtinLetters4Text();

class LetterQuadgrams {
 public:
  // From lines "ABCD count"; lines of another form are passed over.
  explicit LetterQuadgrams(std::string_view countsText);

  // log10 P(d | a b c), the four letters packed as ((a*26+b)*26+c)*26+d.
  [[nodiscard]] float next(uint32_t packed) const { return fourth_[packed]; }

  // The score of a whole text: its first letters given those before them,
  // then each letter given the three before it.
  [[nodiscard]] double score(const uint8_t* letters, size_t n) const;

 private:
  std::vector<float> first_;   // log10 P(a)
  std::vector<float> second_;  // log10 P(b | a)
  std::vector<float> third_;   // log10 P(c | a b)
  std::vector<float> fourth_;  // log10 P(d | a b c)
};

}  // namespace qb

#endif  // QB_NOBREAKS_LETTER_QUADGRAMS_H_
