/*
 * Picks between two solvers by whether the cryptogram is read with or without word breaks.
 */
#include "nobreaks/solve_either.h"

#include "nobreaks/nobreak_solve.h"

namespace qb {

SolveResult solveEitherForm(std::string_view cryptogram, const WordTables& tables,
                            const LanguageModel* model, const SolveOptions& options) {
  if (readWithoutBreaks(cryptogram, options.wordBreaks)) {
    return solveWithoutBreaks(cryptogram, *model, options);
  }
  return solve(cryptogram, tables, model, options);
}

bool needsModel(std::string_view cryptogram, const SolveOptions& options) {
  // Asks readWithoutBreaks with the same arguments as solveEitherForm, so both take the same
  // branch.
  return options.order == SolveOrder::kLikely || readWithoutBreaks(cryptogram, options.wordBreaks);
}

}  // namespace qb
