// Solving one cryptogram in either form: with its word breaks (the key
// search and the ranking, rank/solve.h) or without them (nobreak_solve.h),
// as the choice of reading and the text's form say.
#ifndef QB_NOBREAKS_SOLVE_EITHER_H_
#define QB_NOBREAKS_SOLVE_EITHER_H_

#include <string_view>

#include "nobreaks/word_breaks.h"
#include "rank/language_model.h"
#include "rank/solve.h"
#include "words/word_lists.h"

namespace qb {

// REQUIRES: model is not null when the text is read without word breaks or
// options.order is kLikely; the tables and model outlive the call.
SolveResult solveEitherForm(std::string_view cryptogram, WordBreaks breaks,
                            const WordTables& tables, const LanguageModel* model,
                            const SolveOptions& options);

// Whether solving `cryptogram` so needs the language model.
bool needsModel(std::string_view cryptogram, WordBreaks breaks, const SolveOptions& options);

}  // namespace qb

#endif  // QB_NOBREAKS_SOLVE_EITHER_H_
