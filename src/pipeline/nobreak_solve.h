// Solving one cryptogram written without word breaks (its letters run
// together, or in groups of five), for the command line and the web page.
//
// The key search (searchWithoutBreaks) finds the likeliest decodings as
// runs of letters; then each is split into words (WordSegmenter) and scored
// under the same English model as the ranking of texts with word breaks,
// which orders them. The decodings come back with their word breaks put in,
// each letter in the case of its cipher letter.
//
// The search stops when its climbs agree, after at most kNoBreakBudget, at
// the time limit, or when the cancel flag is raised, whichever comes first;
// the result is marked incomplete unless the climbs agreed. A cryptogram of
// fewer than kFewLetters letters has no one answer: it gets the likeliest
// decodings found, marked incomplete.
#ifndef QB_PIPELINE_NOBREAK_SOLVE_H_
#define QB_PIPELINE_NOBREAK_SOLVE_H_

#include <chrono>
#include <cstddef>
#include <string_view>

#include "pipeline/solve.h"
#include "scoring/language_model.h"

namespace qb {

inline constexpr std::chrono::milliseconds kNoBreakBudget{8000};
inline constexpr size_t kFewLetters = 20;

// Uses options.top, known, timeLimit, cancel, progress and helperThread
// (false: one searching thread, else two), and of the resources the model,
// the names list, the reading without word breaks and the sentence judge
// (where set). `keys` in the result counts the climbs. REQUIRES:
// resources.model, names, segmenter and quadgrams are not null.
SolveResult solveWithoutBreaks(std::string_view cryptogram, const SolveOptions& options,
                               const SolveResources& resources);

}  // namespace qb

#endif  // QB_PIPELINE_NOBREAK_SOLVE_H_
