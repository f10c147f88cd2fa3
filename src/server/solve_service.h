// What the solving routes share: the word tables, the English model, the
// association of words, the sentence model and the search slots.
//
// The model (and the association with it) is loaded at the first solve (it takes a while and much
// memory, and a server that only encrypts never needs it), under a lock, and then shared by every
// search. A load that fails is tried again at the next solve, so that installing the model's
// package mends a running server. The sentence model, where there is one,
// is the caller's, loaded before; every ranked search settles its close
// calls with it.
#ifndef QB_SERVER_SOLVE_SERVICE_H_
#define QB_SERVER_SOLVE_SERVICE_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/mutex.h"
#include "base/status.h"
#include "base/thread_annotations.h"
#include "rank/association.h"
#include "rank/language_model.h"
#include "server/requests.h"
#include "server/search_job.h"
#include "server/search_slots.h"
#include "solve/sentence_settle.h"
#include "solve/solve.h"
#include "words/word_lists.h"

namespace qb {

class SolveService {
 public:
  // REQUIRES: a failed load is not Unavailable, which start() keeps for a
  // server with no slot free.
  using ModelLoader = qb::ModelLoader;
  // Loads the association that settles close calls, with the model; a load
  // that is ok but gives no association ranks without one.
  using AssociationLoader = std::function<Status(std::unique_ptr<Association>* association)>;
  // Runs one search with the model; may throw std::bad_alloc.
  using Solver = std::function<SolveResult(std::string_view cryptogram, const LanguageModel& model,
                                           const SolveOptions& options)>;

  // Searches with qb::solve over `tables`. REQUIRES: tables and the
  // sentence judge, when not null, outlive the service.
  SolveService(const WordTables& tables, ModelLoader loadModel, size_t maxSearches,
               AssociationLoader loadAssociation = {}, const SentenceJudge* sentence = nullptr);
  // Searches with `solver`: for tests.
  SolveService(Solver solver, ModelLoader loadModel, size_t maxSearches,
               AssociationLoader loadAssociation = {}, const SentenceJudge* sentence = nullptr);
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
  // The shared model and association, loading them if need be; on failure
  // says why, and both are null. Once loaded, neither changes again.
  [[nodiscard]] Status model(const LanguageModel** model, const Association** association)
      EXCLUDES(modelMutex_);

  Solver solver_;
  ModelLoader loadModel_;
  AssociationLoader loadAssociation_;
  const SentenceJudge* const sentence_;
  Mutex modelMutex_;
  std::unique_ptr<LanguageModel> model_ GUARDED_BY(modelMutex_);
  std::unique_ptr<Association> association_ GUARDED_BY(modelMutex_);
  SearchSlots slots_;
};

}  // namespace qb

#endif  // QB_SERVER_SOLVE_SERVICE_H_
