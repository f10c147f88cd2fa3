// Solving one cryptogram in either form: with its word breaks (the key
// search and the ranking, solve.h) or without them (nobreak_solve.h),
// as options.wordBreaks and the text's form say. The faces solve through
// this.
#ifndef QB_PIPELINE_SOLVE_EITHER_H_
#define QB_PIPELINE_SOLVE_EITHER_H_

#include <string_view>

#include "pipeline/solve.h"
#include "pipeline/solve_resources.h"

namespace qb {

// REQUIRES: resources.model is not null when needsModel() says so; the
// resources outlive the call. A model that failed to load gives an empty
// result whose status says why.
SolveResult solveEitherForm(std::string_view cryptogram, const SolveOptions& options,
                            const SolveResources& resources);

// Whether solving `cryptogram` with these options needs the language model:
// a ranked solve does, and so does any solve of a text without word breaks.
bool needsModel(std::string_view cryptogram, const SolveOptions& options);

}  // namespace qb

#endif  // QB_PIPELINE_SOLVE_EITHER_H_
