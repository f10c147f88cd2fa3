#include "search/crack_listener.h"

namespace qb {

void CrackListener::bestSolutions(std::string_view lines, size_t textLength) {
  for (size_t at = 0; at + textLength < lines.size(); at += textLength + 1) {
    bestSolution(lines.substr(at, textLength));
  }
}

int solutionScore(uint64_t unresolved, size_t textLength) {
  const double quotient = static_cast<double>(unresolved) / static_cast<double>(textLength);
  const double product = quotient * 100.0;
  return static_cast<int>(100.0 - product);
}

}  // namespace qb
