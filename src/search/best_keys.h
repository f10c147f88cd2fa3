// The best keys of a cracking run: scoring keys as the search hands them
// on, keeping those of the best score while they fit, and writing their
// texts for the report.
#ifndef QB_SEARCH_BEST_KEYS_H_
#define QB_SEARCH_BEST_KEYS_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "search/crack_listener.h"
#include "search/decryption.h"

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
// batch's keys differ only in the letters of its last word, so the batch's
// text is kept with those letters' places left blank (zero), and each key's
// line is that text or'ed with its candidate's row: the candidate's letters
// at their places and zero elsewhere, made the first time it is needed. The
// run's stop flag is checked before each block is handed on.
class BestLines {
 public:
  // The rows of all last words together take at most this by default;
  // past it, a word's letters are put into each line one by one.
  static constexpr size_t kRowsMemory = size_t{8} << 20;

  // REQUIRES: upper, the listener and the flag outlive this object.
  BestLines(std::string_view upper, CrackListener& listener, const std::atomic<bool>* cancel,
            size_t rowsMemory = kRowsMemory);
  ~BestLines();

  // Adds the texts of the batch's keys; false when the run was stopped.
  bool add(const KeyBatch& batch);
  // Hands on what is left; false when the run was stopped.
  bool finish() { return used_ == 0 || handOn(); }

 private:
  // Room for the block: big writes, a check of the stop flag now and then.
  static constexpr size_t kBlock = size_t{64} << 10;
  static constexpr size_t kChunk = 16;

  struct Rows;
  // The rows of a last word, made the first time it is met; without
  // bytes when they would not fit.
  Rows& rowsOf(const SearchWord& last);
  // The keys' lines, the last word's letters put in one by one.
  bool addPatched(const KeyBatch& batch, const Rows& rows);
  // A line of the text or'ed with row (null for none), at the block's end.
  bool addLine(const char* row);
  bool handOn();

  const std::string_view upper_;
  CrackListener& listener_;
  const std::atomic<bool>* cancel_;
  const size_t stride_;  // a line with its line end, in whole chunks
  const size_t rowsLimit_;
  std::array<std::vector<size_t>, 26> places_;  // of each cipher letter in the text
  Key::Table shown_{};                          // the key text_ shows
  uint32_t blank_ = 0;                          // the letters text_ leaves blank
  std::vector<std::unique_ptr<Rows>> rows_;     // of each last word met
  Rows* lastRows_ = nullptr;                    // of the last word met last
  size_t rowsUsed_ = 0;
  std::vector<char> text_;  // the batch's text and line end, zero to stride_
  std::vector<char> block_;
  size_t used_ = 0;  // of block_
};

}  // namespace qb

#endif  // QB_SEARCH_BEST_KEYS_H_
