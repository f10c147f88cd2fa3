// The leads of a list's first decoding: over each decoding, over the
// closest of them whatever its place, and for each cipher letter over the
// closest decoding that reads it otherwise.
#include "request/list_leads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb::testing {
namespace {

// A key that gives cipher A.. the plain letters of `plain`, undecided after.
std::string keyOf(const std::string& plain) { return plain + std::string(26 - plain.size(), '*'); }

struct Case {
  const char* name;
  std::vector<double> scores;
  std::vector<std::string> keys;  // plain letters of cipher A, B, C
  std::optional<double> rankingMargin;
  std::vector<std::optional<double>> behind;
  std::optional<double> margin;
  bool close;
  std::optional<double> marginA, marginB, marginC;
};

const Case kCases[] = {
    // The closest reading is the third: the ranking put the second ahead of
    // it by the association of its words.
    {"ClosestIsThird",
     {-10, -11.09, -11.08},
     {"THE", "TSE", "BHE"},
     1.09,
     {std::nullopt, 1.09, 1.08},
     1.08,
     false,
     1.08,
     1.09,
     std::nullopt},
    {"RankingMarginSmallerThanScores",
     {-10, -12},
     {"THE", "TSE"},
     0.5,
     {std::nullopt, 0.5},
     0.5,
     true,
     std::nullopt,
     0.5,
     std::nullopt},
    {"OneDecoding",
     {-10},
     {"THE"},
     std::nullopt,
     {std::nullopt},
     std::nullopt,
     false,
     std::nullopt,
     std::nullopt,
     std::nullopt},
    // A reading that leaves a letter undecided reads it otherwise.
    {"UndecidedCountsAsOtherwise",
     {-10, -13},
     {"THE", "TH*"},
     3,
     {std::nullopt, 3},
     3,
     false,
     std::nullopt,
     std::nullopt,
     3},
};

class ListLeadsCase : public ::testing::TestWithParam<Case> {};

TEST_P(ListLeadsCase, LeadsOverTheList) {
  const Case& c = GetParam();
  SolveResult result;
  for (size_t i = 0; i < c.scores.size(); ++i) {
    result.solutions.push_back({"", keyOf(c.keys[i]), c.scores[i]});
  }
  result.confidence = Confidence{c.rankingMargin, false};
  const ListLeads leads = listLeads("abc ba", result);
  ASSERT_TRUE(leads.ranked);
  ASSERT_EQ(leads.behind.size(), c.behind.size());
  for (size_t i = 0; i < c.behind.size(); ++i) {
    ASSERT_EQ(leads.behind[i].has_value(), c.behind[i].has_value()) << i;
    if (c.behind[i]) {
      EXPECT_NEAR(*leads.behind[i], *c.behind[i], 1e-9) << i;
    }
  }
  ASSERT_TRUE(leads.confidence);
  ASSERT_EQ(leads.confidence->margin.has_value(), c.margin.has_value());
  if (c.margin) {
    EXPECT_NEAR(*leads.confidence->margin, *c.margin, 1e-9);
  }
  EXPECT_EQ(leads.confidence->close, c.close);
  const std::optional<double> want[] = {c.marginA, c.marginB, c.marginC};
  for (size_t letter = 0; letter < 3; ++letter) {
    EXPECT_TRUE(leads.letters[letter].decided) << letter;
    ASSERT_EQ(leads.letters[letter].margin.has_value(), want[letter].has_value()) << letter;
    if (want[letter]) {
      EXPECT_NEAR(*leads.letters[letter].margin, *want[letter], 1e-9) << letter;
    }
  }
  EXPECT_FALSE(leads.letters[3].decided) << "D does not occur";
}

INSTANTIATE_TEST_SUITE_P(Lists, ListLeadsCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListLeads, UnrankedDecodingsHaveNoLeads) {
  SolveResult result;
  result.solutions.push_back({"THE", keyOf("THE"), std::nullopt});
  const ListLeads leads = listLeads("ABC", result);
  EXPECT_FALSE(leads.ranked);
  EXPECT_FALSE(leads.confidence);
}

TEST(ListLeads, NoConfidenceWhereTheRankingGaveNone) {
  SolveResult result;  // read without word breaks: scores, but no confidence
  result.solutions.push_back({"THE", keyOf("THE"), -10});
  result.solutions.push_back({"TSE", keyOf("TSE"), -10.5});
  const ListLeads leads = listLeads("ABC", result);
  EXPECT_TRUE(leads.ranked);
  EXPECT_FALSE(leads.confidence);
  ASSERT_TRUE(leads.letters[1].margin);
  EXPECT_NEAR(*leads.letters[1].margin, 0.5, 1e-9);
}

// Where the sentence model ordered the list, its rank did, and the 3-gram's
// score may rise down the list: the leads are on the rank's scale, so that
// none is negative, and the verdict is the one the ranking drew.
TEST(ListLeads, ASentenceModelsListIsMeasuredByTheRankThatOrderedIt) {
  SolveResult result;
  result.solutions.push_back({"THE", keyOf("THE"), -12.0, -30.0});
  result.solutions.push_back({"TSE", keyOf("TSE"), -10.0, -30.4});
  result.solutions.push_back({"BHE", keyOf("BHE"), -11.0, -32.5});
  result.confidence = Confidence{0.4, true};
  result.sentenceModel = "distilbert/distilgpt2";
  const ListLeads leads = listLeads("ABC", result);
  ASSERT_EQ(leads.behind.size(), 3u);
  EXPECT_NEAR(*leads.behind[1], 0.4, 1e-9);
  EXPECT_NEAR(*leads.behind[2], 2.5, 1e-9);
  ASSERT_TRUE(leads.confidence && leads.confidence->margin);
  EXPECT_NEAR(*leads.confidence->margin, 0.4, 1e-9);
  EXPECT_TRUE(leads.confidence->close);
  ASSERT_TRUE(leads.letters[0].margin);  // B reads A otherwise
  EXPECT_NEAR(*leads.letters[0].margin, 2.5, 1e-9);

  // The same list, had the 3-gram ordered it, leads by the scores.
  result.sentenceModel.clear();
  const ListLeads byScore = listLeads("ABC", result);
  EXPECT_NEAR(*byScore.behind[1], -2.0, 1e-9);
  EXPECT_NEAR(*byScore.behind[2], -1.0, 1e-9);
}

}  // namespace
}  // namespace qb::testing
