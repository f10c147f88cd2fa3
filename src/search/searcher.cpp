// The key search's entry point: a walk, with a helper team when a second
// thread is allowed.
#include "search/searcher.h"

#include <memory>

#include "search/helper_team.h"
#include "search/search_walk.h"

namespace qb {

SearchResult runKeySearch(const std::vector<SearchWord>& words, int budget, const Key::Table& start,
                          KeySink& sink, const SearchControl& control) {
  // A helper holds a second copy of the search state, which for a cryptogram
  // of hundreds of thousands of words is memory better kept.
  constexpr size_t kMostWordsForHelper = 10000;
  std::unique_ptr<HelperTeam> team;
  if (control.helperThread && words.size() <= kMostWordsForHelper) {
    team = std::make_unique<HelperTeam>(control);
  }
  SearchWalk walk(words, budget, sink, control, team.get());
  const SearchResult result = walk.run(start);
  if (control.steps) *control.steps += walk.steps();
  return result;
}

}  // namespace qb
