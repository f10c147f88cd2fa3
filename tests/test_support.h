// Helpers shared by the tests.
#ifndef QB_TESTS_TEST_SUPPORT_H_
#define QB_TESTS_TEST_SUPPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "words/word_lists.h"

namespace qb::testing {

// Tables built from the given entries, as if read from files.
WordTables tablesFrom(const std::vector<std::string>& dictionary,
                      const std::vector<std::string>& contractions = {});

// The word lists shipped with the program, loaded once.
const WordTables& shippedTables();

// The report of a real cracking run, with the numbers of the time line
// replaced: "It took <time>".
std::string crackReport(std::string_view text, const WordTables& tables, double accuracy);

// Replaces the numbers of every time line by "<time>".
std::string maskTimes(std::string text);

}  // namespace qb::testing

#endif  // QB_TESTS_TEST_SUPPORT_H_
