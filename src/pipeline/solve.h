// Solving one cryptogram, ranked or not, for the faces that show decodings
// as a list (the command line, the web page): the key search, then its
// decodings ranked by the language model (or, without a model, the
// decodings that leave the fewest letters undecided, in the search's order,
// as the console shows them).
//
// A solve can be given letters known beforehand, a time limit and a cancel
// flag; stopped early, it gives the best decodings found so far, marked
// incomplete. It never prints: progress goes to a callback.
#ifndef QB_PIPELINE_SOLVE_H_
#define QB_PIPELINE_SOLVE_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "pipeline/solve_resources.h"
#include "scoring/language_model.h"
#include "scoring/ranker.h"
#include "search/key.h"
#include "words/word_breaks.h"
#include "words/word_lists.h"

namespace qb {

enum class SolveOrder {
  kLikely,  // ranked by the language model, most likely first
  kSearch,  // the fewest undecided letters, in the search's order
  // Every key of the fewest undecided letters, in the search's order, as
  // the console reports them (solveRequest only: see solve_pipeline.h).
  kReport,
};

struct Solution {
  std::string text;             // the decoded upper text, '*' where undecided
  std::string key;              // plain letter for cipher A..Z, '*' where undecided
  std::optional<double> score;  // log10 probability; only when ranked
  // What ordered it, where that is not the score alone: the score plus the
  // weighted association of its words where the whole sentence settled a
  // close call (close_calls.h).
  std::optional<double> rank = std::nullopt;
};

struct SolveProgress {
  uint64_t keys = 0;     // keys found so far
  int64_t millis = 0;    // since the solve began
  const Ranker* ranker;  // the likeliest so far (best()), or null
  // The key search is over and more searches for the ranking follow: the
  // ranker now holds the likeliest decodings of the search itself, worth
  // showing at once.
  bool searched = false;
  // The likeliest so far, when the solve has them as solutions (then
  // ranker is null).
  const std::vector<Solution>* solutions = nullptr;
  bool breaksKept = true;  // false when the text is read without word breaks
};

struct SolveOptions {
  size_t top = 3;  // decodings wanted; REQUIRES: > 0
  SolveOrder order = SolveOrder::kLikely;
  double skipFraction = 0.1;  // share of words that may stay unmatched
  Key::Table known{};         // letters known beforehand; REQUIRES: one-to-one
  std::optional<std::chrono::milliseconds> timeLimit;
  // Raised from anywhere (Ctrl-C, a client gone, the server stopping): the
  // solve stops soon after.
  const std::atomic<bool>* cancel = nullptr;
  // Called now and then from the searching thread while the search runs;
  // solveRequest() sets it to its sink's progress().
  std::function<void(const SolveProgress&)> progress;
  bool helperThread = true;
  // Whether a ranked solve also runs the wider searches of wider_search.h.
  bool widen = true;
  // How to read the cryptogram: with its word breaks, without them, or as
  // its form says. solve() itself always keeps them; solveEitherForm()
  // (solve_either.h) honours this.
  WordBreaks wordBreaks = WordBreaks::kAuto;
};

// How a ranked solve got its decodings.
enum class AnswerMethod {
  kSearch,      // the key search within the skip share (and the wider searches)
  kWiderShare,  // nothing fitted within the share: a wider one (SolveResult::skipUsed)
  kClimb,       // nothing fitted at all: the key climber's likeliest key, word breaks kept
};

// How sure a ranked solve is of its first decoding.
struct Confidence {
  // Its lead over the second (log10, the association included where it was
  // asked); none when there is no second decoding.
  std::optional<double> margin;
  bool close = false;  // two readings nearly as likely
};

struct SolveResult {
  std::vector<Solution> solutions;  // best first; empty when there is none
  uint64_t keys = 0;                // keys the search found
  bool complete = true;             // false when stopped early
  bool cancelled = false;           // stopped by the cancel flag (not the clock)
  int64_t millis = 0;               // from parsing to the end of the search
  // The work of the wider searches for the ranking, in steps
  // (SearchProgress::steps).
  uint64_t widerSteps = 0;
  bool breaksKept = true;  // false when read as a text without word breaks
  // Read without word breaks, too few letters to have one answer: the
  // likeliest decodings all the same, and complete is false.
  bool fewLetters = false;
  std::optional<Confidence> confidence;  // only when ranked with word breaks
  // The name of the sentence model that settled the order, where one did.
  std::string sentenceModel;
  AnswerMethod method = AnswerMethod::kSearch;
  double skipUsed = 0;  // the share of words that were allowed to stay unmatched
  // Not ok when the solve could not be done: the model, loaded in the
  // background, failed to load (then solutions is empty).
  Status status;
};

// How the decodings were got, in words for a terminal; empty for the search
// within the share asked for.
std::string answerMethodText(const SolveResult& result);

// The skip shares a ranked solve tries, one after another, when nothing
// fits within the share asked for: this much more each time, up to all.
inline constexpr double kWiderShareStep = 0.1;

// REQUIRES: resources.model is not null when order is kLikely; the
// resources outlive the call. A model still loading (loadInBackground) is
// waited for only once the search has keys for it, or has ended; one that
// failed to load gives an empty result with result.status saying why. May
// throw std::bad_alloc; everything it took is given back by then.
SolveResult solve(std::string_view cryptogram, const SolveOptions& options,
                  const SolveResources& resources);

// What a face tells its user when solve() threw std::bad_alloc.
inline constexpr const char* kNotEnoughMemory = "there is not enough memory for this cryptogram";

// The ranker's likeliest decodings so far, as solutions.
std::vector<Solution> rankedSolutions(const Ranker& ranker);

}  // namespace qb

#endif  // QB_PIPELINE_SOLVE_H_
