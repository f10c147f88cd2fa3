// Solving one cryptogram in either form: with its word breaks (the key
// search and the ranking, solve/solve.h) or without them (nobreak_solve.h),
// as options.wordBreaks and the text's form say. The faces solve through
// this.
#ifndef QB_NOBREAKS_SOLVE_EITHER_H_
#define QB_NOBREAKS_SOLVE_EITHER_H_

#include <string_view>

#include "rank/language_model.h"
#include "solve/solve.h"
#include "words/word_lists.h"

namespace qb {

// REQUIRES: model is not null when needsModel() says so; the tables and
// model outlive the call.
SolveResult solveEitherForm(std::string_view cryptogram, const WordTables& tables,
                            const LanguageModel* model, const SolveOptions& options);

// Whether solving `cryptogram` with these options needs the language model:
// a ranked solve does, and so does any solve of a text without word breaks.
bool needsModel(std::string_view cryptogram, const SolveOptions& options);

}  // namespace qb

#endif  // QB_NOBREAKS_SOLVE_EITHER_H_
