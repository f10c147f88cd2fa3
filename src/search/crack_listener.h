// What a cracking run tells as it goes (see pipeline/cracking_run.h): its
// phases, the number of keys found and the decodings of the best-scoring
// bucket in the search's order, and how it ended.
#ifndef QB_SEARCH_CRACK_LISTENER_H_
#define QB_SEARCH_CRACK_LISTENER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "search/decryption.h"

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

// The score of a key: 100 - (unresolved / textLength) * 100 in doubles,
// truncated. REQUIRES: textLength > 0.
int solutionScore(uint64_t unresolved, size_t textLength);

}  // namespace qb

#endif  // QB_SEARCH_CRACK_LISTENER_H_
