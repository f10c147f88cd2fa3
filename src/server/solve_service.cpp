#include "server/solve_service.h"

#include <utility>

#include "pipeline/solve_pipeline.h"

namespace qb {

SolveService::SolveService(Engine& engine, size_t maxSearches, Solver solver)
    : engine_(engine), solver_(std::move(solver)), slots_(maxSearches) {
  if (!solver_) {
    solver_ = &solveRequest;
  }
}

Status SolveService::start(SolveRequest request, std::unique_ptr<SearchJob>* job,
                           std::optional<std::chrono::milliseconds> snapshotEvery,
                           std::function<void()> ended) {
  job->reset();
  std::unique_ptr<SearchSlots::Slot> slot = slots_.acquire();
  if (!slot) {
    return Status::Unavailable(slots_.stopping()
                                   ? "the server is stopping"
                                   : "the server is busy with other searches; try again soon");
  }
  SolveResources resources;
  if (Status lent = engine_.lend(true, &resources); !lent.ok()) {
    // A model that cannot be had is the server's trouble, not a busy server.
    return lent.isUnavailable() ? Status::IoError(lent.message()) : lent;
  }
  *job = std::make_unique<SearchJob>(
      std::move(request), std::move(slot),
      [this, resources](const SolveRequest& request, SolveSink& sink) {
        solver_(request, resources, sink);
      },
      snapshotEvery, std::move(ended));
  return {};
}

}  // namespace qb
