// The cracking run: one cryptogram from its text to its report.
//
// The text is parsed into cipher words (see cipher_words.h), which are
// searched in ascending order of their number of candidates (ties in input
// order). Every key found
// is scored by how few letters of the text it leaves undecided; the report
// gives the number of keys, the decodings of the best-scoring bucket in
// search order, and the time from parsing to the end of the search.
//
// The run never prints: it tells a listener what happened, in order.
#ifndef QB_SOLVER_CRACKING_RUN_H_
#define QB_SOLVER_CRACKING_RUN_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "solver/decryption.h"
#include "solver/key.h"
#include "words/word_table.h"

namespace qb {

enum class Phase { kParsing, kCracking, kSorting };

class CrackListener {
 public:
  virtual ~CrackListener() = default;
  virtual void phaseStarted(Phase phase) = 0;
  virtual void phaseCompleted(Phase phase) = 0;
  // No key was found; nothing follows.
  virtual void noSolution() = 0;
  // The number of keys found; the best texts follow, then the time.
  virtual void solutionCount(uint64_t count) = 0;
  virtual void bestSolution(std::string_view text) = 0;
  // Best texts in a block, in order: each of textLength characters and
  // followed by '\n'. Long reports come this way, a block at a time; by
  // default each text goes to bestSolution() in turn.
  virtual void bestSolutions(std::string_view lines, size_t textLength);
  virtual void finished(int64_t millis) = 0;
  // The run was stopped by its cancel flag; nothing follows.
  virtual void interrupted() = 0;
  // Now and then while the search runs.
  virtual void searchProgress(const SearchProgress& /*progress*/) {}
};

enum class CrackOutcome { kSolved, kNoSolution, kInterrupted };

struct CrackSettings {
  double percentCanSkip = 0.1;
  // Letters known beforehand, which every key keeps (see Decryption).
  Key::Table known{};
  // When set, the run stops at the next check and reports interrupted().
  const std::atomic<bool>* cancel = nullptr;
  // Whether a long search may use a second thread.
  bool helperThread = true;
  // Memory allowed for holding the best keys; past it they are found again
  // by a second search instead.
  size_t bestKeysMemory = size_t{128} << 20;
};

// REQUIRES: the tables outlive the call.
CrackOutcome crackCryptogram(std::string_view text, const WordTable& words,
                             const WordTable& contractionWords, const CrackSettings& settings,
                             CrackListener& listener);

// The score of a key: 100 - (unresolved / textLength) * 100 in doubles,
// truncated. REQUIRES: textLength > 0.
int solutionScore(uint64_t unresolved, size_t textLength);

}  // namespace qb

#endif  // QB_SOLVER_CRACKING_RUN_H_
