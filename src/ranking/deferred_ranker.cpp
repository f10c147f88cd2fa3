#include "ranking/deferred_ranker.h"

namespace qb {

DeferredRanker::DeferredRanker(const LanguageModel& model, const Lazy<NameList>& names,
                               std::string_view upperText, size_t top, const WordTable* dictionary,
                               size_t mostHeld)
    : model_(model),
      names_(names),
      upper_(upperText),
      top_(top),
      dictionary_(dictionary),
      mostHeld_(mostHeld) {
  settle(false);
}

void DeferredRanker::take(const KeyBatch& batch) {
  if (ranker_) {
    ranker_->take(batch);
    return;
  }
  if (!error_.empty()) return;  // nothing will rank them
  held_.add(batch);
  settle(held_.bytesUsed() >= mostHeld_);
}

Ranker* DeferredRanker::ranker() {
  if (!ranker_) settle(false);
  return ranker_.get();
}

Status DeferredRanker::finish(Ranker** ranker) {
  if (!ranker_) settle(true);
  *ranker = ranker_.get();
  if (!ranker_) return Status::Unavailable(error_);
  return Status();
}

void DeferredRanker::settle(bool wait) {
  if (ranker_ || !error_.empty() || (!wait && model_.loading())) return;
  error_ = model_.waitForLoad();
  if (!error_.empty()) {
    held_.clear();
    return;
  }
  ranker_ = std::make_unique<Ranker>(model_, names_.get(), upper_, top_, dictionary_);
  held_.forEach([this](const KeyBatch& batch) {
    ranker_->take(batch);
    return true;
  });
  held_.clear();
}

}  // namespace qb
