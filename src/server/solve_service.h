// What the solving routes share: the engine, which lends every search the
// word tables, the English model, the association of words and the
// sentence model, and the search slots.
//
// The server's engine loads the model (and the association with it) at the
// first solve (it takes a while and much memory, and a server that only
// encrypts never needs it), under a lock, and then shares it with every
// search. A load that fails is tried again at the next solve, so that
// installing the model's package mends a running server. The sentence
// model, where there is one, is loaded when the engine opens; every ranked
// search settles its close calls with it.
#ifndef QB_SERVER_SOLVE_SERVICE_H_
#define QB_SERVER_SOLVE_SERVICE_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "engine/engine.h"
#include "pipeline/solve.h"
#include "server/requests.h"
#include "server/search_job.h"
#include "server/search_slots.h"

namespace qb {

class SolveService {
 public:
  // Runs one search with the resources into the sink; may throw
  // std::bad_alloc.
  using Solver = std::function<void(const SolveRequest& request, const SolveResources& resources,
                                    SolveSink& sink)>;

  // Searches with the engine's resources, with solveRequest() or
  // `solver` (for tests). REQUIRES: the engine outlives the service.
  SolveService(Engine& engine, size_t maxSearches, Solver solver = {});
  SolveService(const SolveService&) = delete;
  SolveService& operator=(const SolveService&) = delete;

  // Starts a search for a checked request into *job; with snapshotEvery,
  // it keeps a snapshot that often; `ended` is called once it has ended
  // (see SearchJob). On failure *job is null and the status says why:
  // Unavailable when no slot is free or the server is stopping (the API's
  // 503), the loader's own when the model or the association cannot be
  // loaded (500).
  [[nodiscard]] Status start(SolveRequest request, std::unique_ptr<SearchJob>* job,
                             std::optional<std::chrono::milliseconds> snapshotEvery = std::nullopt,
                             std::function<void()> ended = {});

  [[nodiscard]] size_t maxSearches() const { return slots_.limit(); }

  // Cancels every search and refuses later ones.
  void stopAll() { slots_.stopAll(); }
  [[nodiscard]] bool stopping() const { return slots_.stopping(); }

 private:
  Engine& engine_;
  Solver solver_;
  SearchSlots slots_;
};

}  // namespace qb

#endif  // QB_SERVER_SOLVE_SERVICE_H_
