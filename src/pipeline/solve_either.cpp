#include "pipeline/solve_either.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "base/lazy.h"
#include "pipeline/nobreak_solve.h"
#include "scoring/text_scorer.h"
#include "search/key.h"

namespace qb {

namespace {

// The search without breaks, and the key climber, score with the model from
// their first step: a model that failed to load in the background is told
// before them, never thrown from inside them.
Status modelLoaded(const LanguageModel& model) {
  std::string error = model.waitForLoad();
  return error.empty() ? Status() : Status::Unavailable(std::move(error));
}

// The last resort of a ranked solve that found no key at all, however wide
// the share: the key climber's likeliest keys for the cryptogram's letters,
// each decoding the text with its word breaks kept, filled and scored as
// the ranking scores any decoding.
SolveResult climbed(std::string_view cryptogram, const SolveResources& resources,
                    const SolveOptions& options, SolveResult searched) {
  const WordTables& tables = *resources.tables;
  const LanguageModel& model = *resources.model;
  SolveOptions climbing = options;
  if (options.timeLimit) {
    climbing.timeLimit = std::max(std::chrono::milliseconds(1),
                                  *options.timeLimit - std::chrono::milliseconds(searched.millis));
  }
  if (Status loaded = modelLoaded(model); !loaded.ok()) {
    searched.status = std::move(loaded);
    searched.solutions.clear();
    return searched;
  }
  const SolveResult climb = solveWithoutBreaks(cryptogram, climbing, resources);
  if (climb.solutions.empty()) return searched;
  const std::string upper = upperCase(cryptogram);
  TextScorer scorer(model, resources.names->get(), upper, &tables.words);
  std::set<std::string> seen;
  for (const Solution& s : climb.solutions) {
    Key::Table key{};
    for (size_t c = 0; c < 26 && c < s.key.size(); ++c) key[c] = isDecided(s.key[c]) ? s.key[c] : 0;
    const TextScorer::Filled filled = scorer.fillAll(key);
    Solution solution{solutionText(upper, filled.key), keyText(filled.key), filled.score};
    if (seen.insert(solution.text).second) searched.solutions.push_back(std::move(solution));
  }
  std::stable_sort(searched.solutions.begin(), searched.solutions.end(),
                   [](const Solution& a, const Solution& b) { return *a.score > *b.score; });
  searched.method = AnswerMethod::kClimb;
  searched.skipUsed = 1;
  searched.millis += climb.millis;
  searched.complete = searched.complete && climb.complete;
  searched.cancelled = climb.cancelled;
  searched.confidence.reset();
  return searched;
}

bool hasLetters(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

}  // namespace

SolveResult solveEitherForm(std::string_view cryptogram, const SolveOptions& options,
                            const SolveResources& resources) {
  if (readWithoutBreaks(cryptogram, options.wordBreaks)) {
    if (Status loaded = modelLoaded(*resources.model); !loaded.ok()) {
      SolveResult failed;
      failed.breaksKept = false;
      failed.status = std::move(loaded);
      return failed;
    }
    return solveWithoutBreaks(cryptogram, options, resources);
  }
  SolveResult result = solve(cryptogram, options, resources);
  if (result.status.ok() && result.solutions.empty() && !result.cancelled &&
      options.order == SolveOrder::kLikely && hasLetters(cryptogram)) {
    return climbed(cryptogram, resources, options, std::move(result));
  }
  return result;
}

bool needsModel(std::string_view cryptogram, const SolveOptions& options) {
  return options.order == SolveOrder::kLikely || readWithoutBreaks(cryptogram, options.wordBreaks);
}

}  // namespace qb
