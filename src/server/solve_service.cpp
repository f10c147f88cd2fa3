#include "server/solve_service.h"

#include <utility>

#include "nobreaks/solve_either.h"

namespace qb {

SolveService::SolveService(Engine& engine, size_t maxSearches, Solver solver)
    : engine_(engine), solver_(std::move(solver)), slots_(maxSearches) {
  if (!solver_) {
    solver_ = [](std::string_view cryptogram, const WordTables& tables, const LanguageModel& model,
                 const SolveOptions& options) {
      return solveEitherForm(cryptogram, tables, &model, options);
    };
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
      [this, resources](std::string_view cryptogram, const SolveOptions& options) {
        SolveOptions settling = options;
        settling.association = resources.association;
        settling.sentence = resources.sentence;
        return solver_(cryptogram, *resources.tables, *resources.model, settling);
      },
      snapshotEvery, std::move(ended));
  return started;
}

}  // namespace qb
