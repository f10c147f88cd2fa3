// The one way in for a solve that lists decodings: a request and the
// resources to solve it with in, its progress and its end out to a sink.
//
//   request ──> solveRequest ──> solveEitherForm (solve_either.h)
//                                 ├─ with word breaks: solve (solve.h):
//                                 │    parseForSearch, KeySearch (key_search.h),
//                                 │    the ranking and its wider searches
//                                 └─ without: solveWithoutBreaks
//                                      (pipeline/nobreak_solve.h)
//           sink <── progress, now and then; ended, once
//
// The console's report (SolveOrder::kReport) is the cracking run instead
// (crackCryptogram, cracking_run.h), over the same KeySearch: the sink
// hears of its phases, the number of keys and every key of the best bucket
// in the search's order (crack_listener.h), then ended.
#ifndef QB_PIPELINE_SOLVE_PIPELINE_H_
#define QB_PIPELINE_SOLVE_PIPELINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "pipeline/solve.h"
#include "pipeline/solve_resources.h"
#include "search/crack_listener.h"

namespace qb {

// A checked cryptogram and what to solve it with.
struct SolveRequest {
  std::string cryptogram;
  SolveOptions options;
};

// Where a solve's results go. The report's calls (CrackListener's) come only
// for SolveOrder::kReport, and are dropped unless a sink takes them.
class SolveSink : public CrackListener {
 public:
  void phaseStarted(Phase /*phase*/) override {}
  void phaseCompleted(Phase /*phase*/) override {}
  void noSolution() override {}
  void solutionCount(uint64_t /*count*/) override {}
  void bestSolution(std::string_view /*text*/) override {}
  void finished(int64_t /*millis*/) override {}
  void interrupted() override {}

  // Whether progress() is to be called at all: the progress of a search
  // costs a little of its time.
  [[nodiscard]] virtual bool wantsProgress() const { return true; }
  // Now and then from the searching thread while the search runs.
  virtual void progress(const SolveProgress& /*progress*/) {}
  // Once, last: the decodings, best first, or an empty result whose status
  // says why the solve could not be done. After a report, a result without
  // decodings, incomplete when the report was interrupted.
  virtual void ended(SolveResult /*result*/) {}
};

// Solves the request in either form (solve_either.h), or reports it as the
// console does; request.options's own progress callback is replaced by the
// sink's. REQUIRES: as solveEitherForm; a report needs only the tables. May
// throw std::bad_alloc, before anything has ended.
void solveRequest(const SolveRequest& request, const SolveResources& resources, SolveSink& sink);

}  // namespace qb

#endif  // QB_PIPELINE_SOLVE_PIPELINE_H_
