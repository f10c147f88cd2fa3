// A deliberately plain key search and cracking run, written to follow the
// rules word for word: texts for partial decodings, a new key and a new
// used-letter table for every choice, result lists copied level by level.
// It is slow; the fast engine is checked against it.
#ifndef QB_TESTS_REFERENCE_SEARCH_H_
#define QB_TESTS_REFERENCE_SEARCH_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/key.h"
#include "words/word.h"
#include "words/word_table.h"

namespace qb::testing {

// The keys in search order, or one bad key. nullopt when the search took
// more than `maxCalls` steps. The search starts from the key `start`.
std::optional<std::vector<Key>> referenceKeys(const std::vector<const Word*>& words,
                                              double accuracy, uint64_t maxCalls = UINT64_MAX,
                                              const Key::Table& start = {});

// The report of a whole run, every line but the time line (its numbers
// vary), which is given as "It took <time>". nullopt when the search took
// too long.
std::optional<std::string> referenceReport(std::string_view text, const WordTable& words,
                                           const WordTable& contractionWords, double accuracy,
                                           uint64_t maxCalls = UINT64_MAX);

}  // namespace qb::testing

#endif  // QB_TESTS_REFERENCE_SEARCH_H_
