#include "pipeline/solve_pipeline.h"

#include <utility>

#include "pipeline/solve_either.h"

namespace qb {

void solveRequest(const SolveRequest& request, const SolveResources& resources, SolveSink& sink) {
  SolveOptions options = request.options;
  options.progress = nullptr;
  if (sink.wantsProgress())
    options.progress = [&sink](const SolveProgress& p) { sink.progress(p); };
  sink.ended(solveEitherForm(request.cryptogram, options, resources));
}

}  // namespace qb
