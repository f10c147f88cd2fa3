// A ranker for a model that may still be loading: keys that come before the
// model can score them are held, compactly and in order, and handed to the
// ranker once it can; the ranking is then the same as if the model had
// been there from the start. So a search need not wait for the model.
//
// Held keys are bounded: past kMostHeldBytes, taking keys waits for the
// model. Keys refer to the words of their search, so a search's keys must
// reach the ranker (finish()) before its words go.
#ifndef QB_RANKING_DEFERRED_RANKER_H_
#define QB_RANKING_DEFERRED_RANKER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/lazy.h"
#include "base/status.h"
#include "scoring/language_model.h"
#include "scoring/ranker.h"
#include "search/key_batch.h"
#include "words/name_list.h"

namespace qb {

class DeferredRanker : public KeySink {
 public:
  static constexpr size_t kMostHeldBytes = 1 << 20;

  // As Ranker's, the names read when the ranker is made; `mostHeld` bounds
  // the bytes of keys held.
  DeferredRanker(const LanguageModel& model, const Lazy<NameList>& names,
                 std::string_view upperText, size_t top, const WordTable* dictionary,
                 size_t mostHeld = kMostHeldBytes);

  void take(const KeyBatch& batch) override;

  // The ranker, once the model has loaded, with every key taken so far;
  // null while it loads (or when it failed). Never waits.
  [[nodiscard]] Ranker* ranker();

  // Waits for the model and hands it the keys held; *ranker is then the
  // ranker, or null when the model failed to load, which the status says.
  Status finish(Ranker** ranker);

 private:
  // Makes the ranker once the model has loaded (waiting for it when
  // `wait`), and hands it the keys held.
  void settle(bool wait);

  const LanguageModel& model_;
  const Lazy<NameList>& names_;
  const std::string_view upper_;
  const size_t top_;
  const WordTable* dictionary_;
  const size_t mostHeld_;
  KeyBatchList held_;
  std::unique_ptr<Ranker> ranker_;
  std::string error_;  // why the model failed to load
};

}  // namespace qb

#endif  // QB_RANKING_DEFERRED_RANKER_H_
