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

SolveService::Started SolveService::start(SolveRequest request,
                                          std::optional<std::chrono::milliseconds> snapshotEvery,
                                          std::function<void()> ended) {
  Started started;
  std::unique_ptr<SearchSlots::Slot> slot = slots_.acquire();
  if (!slot) {
    started.status = 503;
    started.error = slots_.stopping() ? "the server is stopping"
                                      : "the server is busy with other searches; try again soon";
    return started;
  }
  SolveResources resources;
  if (const Status s = engine_.lend(true, &resources); !s.ok()) {
    started.status = 500;
    started.error = s.message();
    return started;
  }
  started.job = std::make_unique<SearchJob>(
      std::move(request), std::move(slot),
      [this, resources](const SolveRequest& request, SolveSink& sink) {
        solver_(request, resources, sink);
      },
      snapshotEvery, std::move(ended));
  return started;
}

}  // namespace qb
