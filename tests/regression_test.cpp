// Faults found by the sanitizers and the fuzzers, each pinned by the input
// that showed it.
#include <gtest/gtest.h>

#include "tests/reference_search.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

// The search took the address of the first word of an empty bit arena when
// the first words had no candidates at all (UBSan: reference binding to a
// null pointer).
TEST(Regression, WordsWithoutAnyCandidateLeaveTheArenaEmpty) {
  const WordTables t = tablesFrom({"EYE", "DID"});
  EXPECT_EQ(crackReport("abcdefghijklmnopqrstuvw xyx", t, 0.5),
            "Parsing input...complete.\nCracking Cryptogram...complete.\n"
            "Sorting possibilities...complete.\n2 possible solutions were found.\n"
            "Best solution(s):\n\n*********************** EYE\n*********************** DID\n"
            "\nIt took <time>\n");
}

// Preparing the candidates of a word took addresses inside empty tables
// when the word had none (UBSan), and a word of no letters has a candidate
// list of its own.
TEST(Regression, CandidateTablesOfEmptyListsAndEmptyWords) {
  const WordTables t = tablesFrom({"", "GO"});
  EXPECT_EQ(crackReport("42 ab", t, 0),
            "Parsing input...complete.\nCracking Cryptogram...complete.\n"
            "Sorting possibilities...complete.\n1 possible solution was found.\n"
            "Best solution(s):\n\n42 GO\n\nIt took <time>\n");
}

// The crack fuzzer's first input, a single byte: an empty cryptogram. The
// plain reference scored its bad key by dividing by the text's length, 0.
TEST(Regression, EmptyCryptogramIsNeverScored) {
  const WordTables t = tablesFrom({"A"});
  const auto expected = referenceReport("", t.words, t.contractionWords, 0.1);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(crackReport("", t, 0.1), *expected);
}

}  // namespace
}  // namespace qb::testing
