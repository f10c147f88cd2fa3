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

Status SolveService::model(const LanguageModel** model) {
  std::lock_guard lock(modelMutex_);
  *model = nullptr;
  if (!model_) {
    std::unique_ptr<LanguageModel> loaded;
    if (Status s = loadModel_(&loaded); !s.ok()) return s;
    if (loadAssociation_) {
      if (Status s = loadAssociation_(&association_); !s.ok()) return s;
    }
    model_ = std::move(loaded);
  }
  *model = model_.get();
  return {};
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
  const LanguageModel* model = nullptr;
  if (const Status loaded = this->model(&model); !loaded.ok()) {
    started.status = 500;
    started.error = loaded.message();
    return started;
  }
  started.job = std::make_unique<SearchJob>(
      std::move(request), std::move(slot),
      [this, model, association = association_.get()](std::string_view cryptogram,
                                                      const SolveOptions& options) {
        SolveOptions settling = options;
        settling.association = association;
        settling.sentence = sentence_;
        return solver_(cryptogram, *model, settling);
      },
      snapshotEvery, std::move(ended));
  return started;
}

}  // namespace qb
