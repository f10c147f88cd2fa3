#include "server/solve_service.h"

#include <utility>

#include "nobreaks/solve_either.h"

namespace qb {

SolveService::SolveService(const WordTables& tables, ModelLoader loadModel, size_t maxSearches,
                           AssociationLoader loadAssociation, const SentenceJudge* sentence)
    : SolveService(
          [&tables](std::string_view cryptogram, const LanguageModel& model,
                    const SolveOptions& options) {
            return solveEitherForm(cryptogram, tables, &model, options);
          },
          std::move(loadModel), maxSearches, std::move(loadAssociation), sentence) {}

SolveService::SolveService(Solver solver, ModelLoader loadModel, size_t maxSearches,
                           AssociationLoader loadAssociation, const SentenceJudge* sentence)
    : solver_(std::move(solver)),
      loadModel_(std::move(loadModel)),
      loadAssociation_(std::move(loadAssociation)),
      sentence_(sentence),
      slots_(maxSearches) {}

Status SolveService::model(const LanguageModel** model, const Association** association) {
  MutexLock lock(modelMutex_);
  *model = nullptr;
  *association = nullptr;
  if (!model_) {
    std::unique_ptr<LanguageModel> loaded;
    if (Status s = loadModel_(&loaded); !s.ok()) return s;
    if (loadAssociation_) {
      if (Status s = loadAssociation_(&association_); !s.ok()) return s;
    }
    model_ = std::move(loaded);
  }
  *model = model_.get();
  *association = association_.get();
  return {};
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
  const LanguageModel* model = nullptr;
  const Association* association = nullptr;
  if (Status loaded = this->model(&model, &association); !loaded.ok()) return loaded;
  *job = std::make_unique<SearchJob>(
      std::move(request), std::move(slot),
      [this, model, association](std::string_view cryptogram, const SolveOptions& options) {
        SolveOptions settling = options;
        settling.association = association;
        settling.sentence = sentence_;
        return solver_(cryptogram, *model, settling);
      },
      snapshotEvery, std::move(ended));
  return {};
}

}  // namespace qb
