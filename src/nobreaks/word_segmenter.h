// Splits a run of letters into English words: the likeliest split under a
// word unigram model (each word's log10 probability from data/words1.txt),
// found by dynamic programming over the word breaks. A stretch that is no
// listed word costs a fixed score per letter, so that names and rare words
// do not stop a split.
//
// The words are held in a compact trie (a bit set of children and the index
// of the first child per node), so that a split costs a few steps per
// letter: it is cheap enough to score every key the search tries. Immutable
// once built, so safe to share between threads.
#ifndef QB_NOBREAKS_WORD_SEGMENTER_H_
#define QB_NOBREAKS_WORD_SEGMENTER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qb {

// The words compiled into the program (words1.txt), in the form below. An
// engine joins them by the names list (names.txt), its names kNamePenalty
// less likely than their weights (engine/text_tables.h).
std::string_view builtinWords1Text();

class WordSegmenter {
 public:
  // From lines "WORD log10p" (upper-case A-Z) of `wordsText`, then those of
  // `namesText`, each name `namesPenalty` less likely than its weight; other
  // lines are passed over.
  explicit WordSegmenter(std::string_view wordsText, std::string_view namesText = {},
                         double namesPenalty = 0);

  // The score of a letter that belongs to no listed word.
  static constexpr float kUnlistedLetter = -4.0F;

  // The score of the likeliest split of letters (codes 0-25). `scratch` is
  // reused between calls to spare allocations.
  double score(const uint8_t* letters, size_t n, std::vector<float>* scratch) const;

  // The likeliest split: the length of each part in order (a letter that
  // belongs to no listed word is a part of its own).
  [[nodiscard]] std::vector<size_t> split(const uint8_t* letters, size_t n) const;

  // Whether a word (codes 0-25) is listed.
  [[nodiscard]] bool lists(const uint8_t* letters, size_t n) const;

 private:
  struct Node {
    uint32_t children = 0;  // bit c: a child for letter c
    uint32_t first = 0;     // index of the child of the lowest letter
    float score;            // the word's log10 probability, or kNone
  };
  static constexpr float kNone = 1.0F;

  [[nodiscard]] const Node* child(const Node& node, uint8_t letter) const;
  // Fills best (n+1 entries) and, when `from` is given, the start of the
  // last part ending at each position.
  void run(const uint8_t* letters, size_t n, float* best, uint32_t* from) const;

  std::vector<Node> nodes_;  // nodes_[0] is the root
};

}  // namespace qb

#endif  // QB_NOBREAKS_WORD_SEGMENTER_H_
