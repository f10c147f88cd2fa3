// The check of word lists named on the command line (--words,
// --contractions): the built-in lists' format, and nothing else.
#include <gtest/gtest.h>

#include "words/word_lists.h"

namespace qb {
namespace {

TEST(NamedWordLists, TakeTheBuiltInFormatOnly) {
  struct Case {
    std::string text;
    bool contractions;
    std::string problem;
  };
  const Case cases[] = {
      {"CAT\nDOG\n", false, ""},
      {"CAT\r\nO'ER\r\nDOG", false, ""},
      {"isnt\nDON'T\n", true, ""},
      {"", false, "it holds no entries"},
      {"CAT\n\nDOG\n", false, "line 2 is empty"},
      {"CAT\ndog\n", false, "line 2 is not a word of capital letters A to Z and apostrophes"},
      {"CAT DOG\n", false, "line 1 is not a word of capital letters A to Z and apostrophes"},
      {"isnt\nis-nt\n", true, "line 2 is not a word of letters and apostrophes"},
      {std::string(499, 'A') + "\n" + std::string(500, 'A') + "\n", false,
       "line 2 is longer than 499 letters"},
      {std::string(100, 'a'), true, "line 1 is longer than 99 letters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wordListProblem(c.text, c.contractions), c.problem) << c.text.substr(0, 40);
  }
}

TEST(NamedWordLists, BuiltInListsPassTheirOwnCheck) {
  EXPECT_EQ(wordListProblem(builtinFinalText(), false), "");
  EXPECT_EQ(wordListProblem(builtinContractionsText(), true), "");
}

}  // namespace
}  // namespace qb
