#include "pipeline/solve_pipeline.h"

#include <utility>

#include "pipeline/cracking_run.h"
#include "pipeline/solve_either.h"

namespace qb {

namespace {

void report(const SolveRequest& request, const WordTables& tables, SolveSink& sink) {
  CrackSettings settings;
  settings.percentCanSkip = request.options.skipFraction;
  settings.known = request.options.known;
  settings.cancel = request.options.cancel;
  settings.helperThread = request.options.helperThread;
  const CrackOutcome outcome =
      crackCryptogram(request.cryptogram, tables.words, tables.contractionWords, settings, sink);
  SolveResult result;
  result.complete = outcome != CrackOutcome::kInterrupted;
  result.cancelled = !result.complete;
  sink.ended(std::move(result));
}

}  // namespace

void solveRequest(const SolveRequest& request, const SolveResources& resources, SolveSink& sink) {
  if (request.options.order == SolveOrder::kReport) {
    report(request, *resources.tables, sink);
    return;
  }
  SolveOptions options = request.options;
  options.progress = nullptr;
  if (sink.wantsProgress())
    options.progress = [&sink](const SolveProgress& p) { sink.progress(p); };
  sink.ended(solveEitherForm(request.cryptogram, options, resources));
}

}  // namespace qb
