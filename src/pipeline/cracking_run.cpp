#include "pipeline/cracking_run.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/watch.h"
#include "pipeline/key_search.h"
#include "search/best_keys.h"
#include "words/cipher_words.h"
#include "words/word_lists.h"

namespace qb {

CrackOutcome crackCryptogram(std::string_view text, const WordTable& dictionary,
                             const WordTable& contractionWords, const CrackSettings& settings,
                             CrackListener& listener) {
  listener.phaseStarted(Phase::kParsing);
  std::string upperText = upperCase(text);
  Watch watch;
  watch.start();
  const std::unique_ptr<CipherWords> parsed =
      parseUpperText(std::move(upperText), dictionary, contractionWords);
  const std::string& upper = parsed->upper;
  const std::vector<const Word*>& order = parsed->order;
  listener.phaseCompleted(Phase::kParsing);
  listener.phaseStarted(Phase::kCracking);

  BestKeys best(upper, settings.bestKeysMemory);
  // A text without any word has nothing to search; it ends as a search
  // without a key does.
  std::unique_ptr<KeySearch> search;
  SearchResult result = SearchResult::kNone;
  SearchControl control;
  control.cancel = settings.cancel;
  control.helperThread = settings.helperThread;
  control.progress = [&listener](const SearchProgress& p) { listener.searchProgress(p); };
  if (!order.empty()) {
    search = std::make_unique<KeySearch>(order, settings.percentCanSkip, settings.known);
    result = search->run(best, control);
  }
  watch.stop();
  if (result == SearchResult::kCancelled) {
    listener.interrupted();
    return CrackOutcome::kInterrupted;
  }
  listener.phaseCompleted(Phase::kCracking);
  listener.phaseStarted(Phase::kSorting);
  listener.phaseCompleted(Phase::kSorting);
  if (result == SearchResult::kNone) {
    listener.noSolution();
    return CrackOutcome::kNoSolution;
  }

  listener.solutionCount(best.count());
  BestLines lines(upper, listener, settings.cancel);
  auto show = [&lines](const KeyBatch& batch) { return lines.add(batch); };
  bool complete;
  if (!best.overflowed()) {
    complete = best.forEachBest(show);
  } else {
    BestAgain again(best, show);
    complete = search->run(again, control) == SearchResult::kFound && !again.stopped();
  }
  complete = complete && lines.finish();
  if (!complete) {
    listener.interrupted();
    return CrackOutcome::kInterrupted;
  }
  listener.finished(watch.getTime());
  return CrackOutcome::kSolved;
}

}  // namespace qb
