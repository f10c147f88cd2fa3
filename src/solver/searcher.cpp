// The key search's entry point: a walk, with a helper team when a second
// thread is allowed.
#include "solver/searcher.h"

#include <memory>

#include "solver/helper_team.h"
#include "solver/search_walk.h"

namespace qb {

SearchResult runKeySearch(const std::vector<SearchWord>& words, int budget, const Key::Table& start,
                          KeySink& sink, const SearchControl& control) {
  std::unique_ptr<HelperTeam> team;
  if (control.helperThread) team = std::make_unique<HelperTeam>(control);
  SearchWalk walk(words, budget, sink, control, team.get());
  return walk.run(start);
}

}  // namespace qb
