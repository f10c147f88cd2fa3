// The cracking run: one cryptogram from its text to its report.
//
// The text is upper-cased and split into tokens at blanks, tabs, line feeds,
// carriage returns and form feeds; each token keeps its letters A-Z and
// apostrophes and becomes a cipher word. The words are searched in ascending
// order of their number of candidates (ties in input order). Every key found
// is scored by how few letters of the text it leaves undecided; the report
// gives the number of keys, the decodings of the best-scoring bucket in
// search order, and the time from parsing to the end of the search.
//
// The run never prints: it tells a listener what happened, in order.
#ifndef QB_SOLVER_CRACKING_RUN_H_
#define QB_SOLVER_CRACKING_RUN_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "solver/decryption.h"
#include "solver/key.h"
#include "words/word_lists.h"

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
  size_t bestKeysMemory = size_t{64} << 20;
};

// REQUIRES: the tables outlive the call.
CrackOutcome crackCryptogram(std::string_view text, const WordTable& words,
                             const WordTable& contractionWords, const CrackSettings& settings,
                             CrackListener& listener);

// Upper text with every letter that the key leaves undecided shown as '*'.
std::string solutionText(std::string_view upperText, const Key::Table& key);

// The score of a key: 100 - (unresolved / textLength) * 100 in doubles,
// truncated. REQUIRES: textLength > 0.
int solutionScore(uint64_t unresolved, size_t textLength);

}  // namespace qb

#endif  // QB_SOLVER_CRACKING_RUN_H_
