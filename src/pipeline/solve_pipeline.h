// The one way in for a solve that lists decodings: a request and the
// resources to solve it with in, its progress and its end out to a sink.
//
//   request ──> solveRequest ──> solveEitherForm (solve_either.h)
//                                 ├─ with word breaks: solve (solve.h):
//                                 │    parseForSearch, KeySearch (key_search.h),
//                                 │    the ranking and its wider searches
//                                 └─ without: solveWithoutBreaks
//                                      (nobreaks/nobreak_solve.h)
//           sink <── progress, now and then; ended, once
//
// The console's report streams every key of the best bucket instead and
// goes through crackCryptogram (cracking_run.h), over the same KeySearch.
#ifndef QB_PIPELINE_SOLVE_PIPELINE_H_
#define QB_PIPELINE_SOLVE_PIPELINE_H_

#include <string>

#include "pipeline/solve.h"
#include "pipeline/solve_resources.h"

namespace qb {

// A checked cryptogram and what to solve it with.
struct SolveRequest {
  std::string cryptogram;
  SolveOptions options;
};

// Where a solve's results go.
class SolveSink {
 public:
  virtual ~SolveSink() = default;
  // Whether progress() is to be called at all: the progress of a search
  // costs a little of its time.
  [[nodiscard]] virtual bool wantsProgress() const { return true; }
  // Now and then from the searching thread while the search runs.
  virtual void progress(const SolveProgress& /*progress*/) {}
  // Once, last: the decodings, best first, or an empty result whose status
  // says why the solve could not be done.
  virtual void ended(SolveResult result) = 0;
};

// Solves the request in either form (solve_either.h); request.options's own
// progress callback is replaced by the sink's. REQUIRES: as
// solveEitherForm. May throw std::bad_alloc, before anything has ended.
void solveRequest(const SolveRequest& request, const SolveResources& resources, SolveSink& sink);

}  // namespace qb

#endif  // QB_PIPELINE_SOLVE_PIPELINE_H_
