// Splits a run of letters into English words: the likeliest split under a
// word unigram model (each word's log10 probability from data/words1.txt),
// found by dynamic programming over the word breaks. A stretch that is no
// listed word costs a fixed score per letter, so that names and rare words
// do not stop a split.
//
// Initials are parts of their own: a run of one to kMaxInitials single
// letters, each scored by how often names begin with it (kInitialCost
// less), right before a name of the names list of kShortestSurname letters
// or more (P J OROURKE, J S BACH: shorter names are spelt by chance too
// often), or right after one, before any word (LAURENCE J PETER).
// Elsewhere a single letter is the word it is, or unlisted. A name of the
// list without a vowel (JRR) is initials run together, and is read as
// such.
//
// The words are held in a compact trie (a bit set of children and the index
// of the first child per node), so that a split costs a few steps per
// letter: it is cheap enough to score every key the search tries. Immutable
// once built, so safe to share between threads.
#ifndef QB_NOBREAKS_WORD_SEGMENTER_H_
#define QB_NOBREAKS_WORD_SEGMENTER_H_

#include <array>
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
  // How much less likely an initial is than the share of the names that
  // begin with its letter, and the longest run of them.
  static constexpr float kInitialCost = -2.0F;
  static constexpr size_t kMaxInitials = 3;
  static constexpr size_t kShortestSurname = 4;

  // The score of the likeliest split of letters (codes 0-25). `scratch` is
  // reused between calls to spare allocations.
  double score(const uint8_t* letters, size_t n, std::vector<float>* scratch) const;

  // The likeliest split: the length of each part in order (letters side by
  // side that belong to no listed word make one part). When `initials` is
  // given, it is set to whether each part is an initial.
  [[nodiscard]] std::vector<size_t> split(const uint8_t* letters, size_t n,
                                          std::vector<bool>* initials = nullptr) const;

  // A split: the length of each part in order, whether each is an
  // initial, and its score.
  struct Split {
    std::vector<size_t> parts;
    std::vector<bool> initials;
    double score = 0;
  };
  // The `k` likeliest splits, likeliest first, each a distinct one (fewer
  // when the letters have fewer), with the costs of the likeliest split
  // above: its names, initials and unlisted letters. The first is the
  // likeliest split, up to ties.
  [[nodiscard]] std::vector<Split> bestSplits(const uint8_t* letters, size_t n, size_t k) const;

  // Whether a word (codes 0-25) is listed.
  [[nodiscard]] bool lists(const uint8_t* letters, size_t n) const;

 private:
  struct Node {
    uint32_t children = 0;  // bit c: a child for letter c; kName: a surname
    uint32_t first = 0;     // index of the child of the lowest letter
    float score;            // the word's log10 probability, or kNone
  };
  static constexpr float kNone = 1.0F;
  static constexpr uint32_t kName = 1U << 31;
  // In `from` below: the last part follows a run of this many initials,
  // shifted by kRunShift, which follows a name where kAfterName is set;
  // in a split, kInitialPart marks an initial.
  static constexpr uint32_t kRunShift = 28;
  static constexpr uint32_t kAfterName = 1U << 30;
  static constexpr uint32_t kInitialPart = 1U << 31;

  [[nodiscard]] const Node* child(const Node& node, uint8_t letter) const;
  // Fills `table` (kTables times n+1) with the score of the best split of
  // each beginning, of the best that ends in a name, and of the best that
  // ends in initials after a name, and, when `from` is given (as long), the
  // start of the last part of the first two (with its run, see kRunShift),
  // then the length of the run of the third.
  static constexpr size_t kTables = 3;
  void run(const uint8_t* letters, size_t n, float* table, uint32_t* from) const;
  // The same, with `from` or without.
  template <bool kTrack>
  void runWith(const uint8_t* letters, size_t n, float* table, uint32_t* from) const;

  // The parts of a split from its lengths read backwards, kInitialPart
  // set for an initial; letters side by side that belong to no listed word
  // joined in one part.
  std::vector<size_t> partsOf(const uint8_t* letters, const std::vector<uint32_t>& backwards,
                              std::vector<bool>* initials) const;

  std::vector<Node> nodes_;          // nodes_[0] is the root
  std::array<float, 26> initial_{};  // the score of each letter as an initial
};

}  // namespace qb

#endif  // QB_NOBREAKS_WORD_SEGMENTER_H_
