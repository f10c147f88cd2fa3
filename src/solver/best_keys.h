// The best keys of a cracking run: scoring keys as the search hands them
// on, keeping those of the best score while they fit, and writing their
// texts for the report.
#ifndef QB_SOLVER_BEST_KEYS_H_
#define QB_SOLVER_BEST_KEYS_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "solver/cracking_run.h"
#include "solver/decryption.h"

namespace qb {

// The score of a key, by which the report picks the keys it shows: how few
// of the text's characters it leaves undecided (see solutionScore). The keys
// of a batch share it.
class KeyScorer {
 public:
  // REQUIRES: upper is the upper text of the cryptogram searched.
  explicit KeyScorer(std::string_view upper);
  [[nodiscard]] int scoreOf(const KeyBatch& batch) const;

 private:
  std::array<uint64_t, 26> letterCounts_{};  // of each cipher letter in the text
  size_t textLength_;
  // The score of the letters scored last, as batch after batch decides
  // the same ones (a scorer serves one thread).
  mutable uint32_t lastDecided_ = 0;
  mutable int lastScore_ = -1;
};

// Scores keys as the search finds them and keeps what the report needs: the
// count, the best score, and the batches that reach it (while they fit), or
// only the first of them when no more than keyLimit keys are wanted.
class BestKeys : public KeySink {
 public:
  // REQUIRES: upper is the upper text of the cryptogram searched.
  BestKeys(std::string_view upper, size_t memoryLimit, size_t keyLimit = SIZE_MAX)
      : scorer_(upper), memoryLimit_(memoryLimit), keyLimit_(keyLimit) {}

  void take(const KeyBatch& batch) override;
  // The score the batch's keys share.
  [[nodiscard]] int scoreOf(const KeyBatch& batch) const { return scorer_.scoreOf(batch); }

  [[nodiscard]] uint64_t count() const { return count_; }
  [[nodiscard]] int best() const { return best_; }
  // Whether the best keys outgrew the memory allowed: they are then to be
  // found again (BestAgain).
  [[nodiscard]] bool overflowed() const { return overflowed_; }

  // Hands the stored best batches to fn, in order; false if fn asked to
  // stop. With a key limit, the batches may hold more keys than it: the
  // first keyLimit are the ones wanted.
  template <typename Fn>
  bool forEachBest(Fn&& fn) const {
    return stored_.forEach(fn);
  }

 private:
  const KeyScorer scorer_;
  const size_t memoryLimit_;
  const size_t keyLimit_;
  uint64_t count_ = 0;
  int best_ = -1;
  bool overflowed_ = false;
  KeyBatchList stored_;
};

// For the second search, when the best keys did not fit in memory: hands
// each batch of the best score to fn as it comes.
template <typename Fn>
class BestAgain : public KeySink {
 public:
  BestAgain(const BestKeys& scorer, Fn fn) : scorer_(scorer), fn_(std::move(fn)) {}
  void take(const KeyBatch& batch) override {
    if (stopped_ || scorer_.scoreOf(batch) != scorer_.best()) return;
    stopped_ = !fn_(batch);
  }
  [[nodiscard]] bool stopped() const { return stopped_; }

 private:
  const BestKeys& scorer_;
  Fn fn_;
  bool stopped_ = false;
};

// Writes the texts of best keys into blocks of lines for the listener. A
// batch's keys differ only in the letters of its last word, so its text is
// made once and each key's text is a copy with those letters put in. The
// run's stop flag is checked before each block is handed on.
class BestLines {
 public:
  // REQUIRES: upper, the listener and the flag outlive this object.
  BestLines(std::string_view upper, CrackListener& listener, const std::atomic<bool>* cancel);

  // Adds the texts of the batch's keys; false when the run was stopped.
  bool add(const KeyBatch& batch);
  // Hands on what is left; false when the run was stopped.
  bool finish() { return used_ == 0 || handOn(); }

 private:
  // Room for the block: big writes, a check of the stop flag now and then.
  static constexpr size_t kBlock = size_t{64} << 10;
  static constexpr size_t kChunk = 16;

  // The batch's text and a line end, at out.
  void putText(char* out) const;
  // The batch's text as a line of the block.
  bool addText();
  bool handOn();

  const std::string_view upper_;
  CrackListener& listener_;
  const std::atomic<bool>* cancel_;
  std::array<std::vector<size_t>, 26> places_;      // of each cipher letter in the text
  const SearchWord* patched_ = nullptr;             // the last word of patches_
  std::vector<std::pair<size_t, size_t>> patches_;  // place in the text, letter of the last word
  Key::Table shown_{};                              // the key text_ shows
  std::vector<char> text_;  // the batch's text, and room for a chunk past it
  std::vector<char> block_;
  size_t used_ = 0;  // of block_
};

}  // namespace qb

#endif  // QB_SOLVER_BEST_KEYS_H_
