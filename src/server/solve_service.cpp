#include "server/solve_service.h"

#include <utility>

#include "pipeline/solve_pipeline.h"

namespace qb {

SolveService::SolveService(const WordTables& tables, ModelLoader loadModel, size_t maxSearches,
                           AssociationLoader loadAssociation, const SentenceJudge* sentence)
    : solver_(&solveRequest),
      tables_(&tables),
      loadModel_(std::move(loadModel)),
      loadAssociation_(std::move(loadAssociation)),
      sentence_(sentence),
      slots_(maxSearches) {}

SolveService::SolveService(Solver solver, ModelLoader loadModel, size_t maxSearches,
                           AssociationLoader loadAssociation, const SentenceJudge* sentence)
    : solver_(std::move(solver)),
      tables_(nullptr),
      loadModel_(std::move(loadModel)),
      loadAssociation_(std::move(loadAssociation)),
      sentence_(sentence),
      slots_(maxSearches) {}

const LanguageModel* SolveService::model(std::string* error) {
  std::lock_guard lock(modelMutex_);
  if (!model_) {
    ModelLoad load = loadModel_();
    if (!load.model) {
      *error = load.error;
      return nullptr;
    }
    if (loadAssociation_) {
      AssociationLoad association = loadAssociation_();
      if (!association.error.empty()) {
        *error = association.error;
        return nullptr;
      }
      association_ = std::move(association.association);
    }
    model_ = std::move(load.model);
  }
  return model_.get();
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
  const LanguageModel* model = this->model(&started.error);
  if (!model) {
    started.status = 500;
    return started;
  }
  started.job = std::make_unique<SearchJob>(
      std::move(request), std::move(slot),
      [this, resources = SolveResources{tables_, model, association_.get(), sentence_, nullptr}](
          const SolveRequest& request, SolveSink& sink) { solver_(request, resources, sink); },
      snapshotEvery, std::move(ended));
  return started;
}

}  // namespace qb
