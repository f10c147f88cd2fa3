// The engine behind Decryption: the depth-first key search over prepared
// words, with forward checking and pruning that never change which keys are
// found or their order. Its parts, one idea a file:
//   candidate_arena.h  the candidate sets of every level (dense, sparse, marks)
//   pruning.h          the checks that cut branches without keys, and their valves
//   one_to_one.h       the one-to-one narrowing that propagation uses
//   helper_team.h      the second thread that searches ahead
//   search_walk.h      the walk itself: frames, push, skip, emit
//   search_tail.cpp    its tail, over plain candidate lists, once no word
//                      may be skipped (search_tail_skips.cpp: while words
//                      may; tail_agreement.h: what both narrow by)
#ifndef QB_SEARCH_SEARCHER_H_
#define QB_SEARCH_SEARCHER_H_

#include <vector>

#include "search/decryption.h"
#include "search/search_word.h"

namespace qb {

// REQUIRES: budget is the largest number of words a key may skip, or -1;
// start, the key the search starts from, is one-to-one.
SearchResult runKeySearch(const std::vector<SearchWord>& words, int budget, const Key::Table& start,
                          KeySink& sink, const SearchControl& control);

}  // namespace qb

#endif  // QB_SEARCH_SEARCHER_H_
