#include "ranking/sentence_candidates.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "search/key.h"
#include "tests/rank_fake_model.h"
#include "tests/test_support.h"

namespace qb {
namespace {

using testing::FakeModel;
using testing::keyFor;
using testing::shippedNames;

constexpr const char* kCipher = "ABC DE FG";

RankedDecoding decoding(const std::string& plain, double score) {
  return {plain, keyText(keyFor(kCipher, plain)), score};
}

std::vector<std::string> textsOf(const std::vector<RankedDecoding>& decodings) {
  std::vector<std::string> texts;
  for (const RankedDecoding& d : decodings) texts.push_back(d.text);
  return texts;
}

TEST(SentenceCandidates, TakesTheRankersFirstThenItsDecodingsFewLettersFromTheFirst) {
  const FakeModel model({{"CAT", -3}, {"BAT", -4}, {"IS", -2}, {"ON", -2}, {"UN", -5}});
  TextScorer scorer(model, shippedNames(), kCipher);
  const std::vector<RankedDecoding> likeliest = {
      decoding("CAT IS ON", -10), decoding("BAT IS UP", -11),  // three letters off
      decoding("BAT IS ON", -12),                              // one: C -> B
      decoding("CAT IS UN", -13),                              // one: O -> U
  };
  const struct {
    size_t first;
    double budget;  // times the text's length
    std::vector<std::string> texts;
  } cases[] = {
      {1, 4, {"CAT IS ON", "BAT IS ON", "CAT IS UN"}},
      {2, 4, {"CAT IS ON", "BAT IS UP", "BAT IS ON", "CAT IS UN"}},
      // BAT IS ON shares nothing with those before it, so it costs its 9
      // characters; CAT IS UN shares CAT IS with the first: 2 more.
      {1, 11.5 / 9, {"CAT IS ON", "BAT IS ON", "CAT IS UN"}},
      {1, 10.5 / 9, {"CAT IS ON", "BAT IS ON"}},
      // What does not fit is passed over for what does.
      {1, 8.0 / 9, {"CAT IS ON", "CAT IS UN"}},
  };
  for (const auto& c : cases) {
    CandidateWeights weights;
    weights.first = c.first;
    weights.letters = 1;
    weights.budget = c.budget;
    weights.fills = false;
    EXPECT_EQ(textsOf(sentenceCandidates(likeliest, scorer, kCipher, weights)), c.texts)
        << c.first << " " << c.budget;
  }
}

TEST(SentenceCandidates, ReadsWithinTheTotalTheRankersNextBeforeVariants) {
  const FakeModel model({{"CAT", -3}, {"BAT", -4}, {"IS", -2}, {"ON", -2}, {"UN", -5}});
  TextScorer scorer(model, shippedNames(), kCipher);
  const std::vector<RankedDecoding> likeliest = {
      decoding("CAT IS ON", -10), decoding("BAT IS UP", -11), decoding("BAT IS ON", -12),
      decoding("CAT IS UN", -13),  // a variant: O -> U
  };
  // The first costs 9 characters, BAT IS UP 9 more, BAT IS ON 2 past
  // BAT IS, CAT IS UN 2 past CAT IS.
  const struct {
    double total;
    std::vector<std::string> texts;
  } cases[] = {
      {22, {"CAT IS ON", "BAT IS UP", "BAT IS ON", "CAT IS UN"}},
      {20, {"CAT IS ON", "BAT IS UP", "BAT IS ON"}},
      // What does not fit is passed over for what does.
      {12, {"CAT IS ON", "CAT IS UN"}},
      // The first is read whatever it costs.
      {0, {"CAT IS ON"}},
  };
  for (const auto& c : cases) {
    CandidateWeights weights;
    weights.first = 3;
    weights.letters = 1;
    weights.budget = 4;
    weights.fills = false;
    weights.total = c.total;
    EXPECT_EQ(textsOf(sentenceCandidates(likeliest, scorer, kCipher, weights)), c.texts) << c.total;
  }
}

TEST(SentenceCandidates, CountsWhatIsReadPastTheLongestSharedBeginning) {
  const std::vector<std::string> read = {"CAT IS ON", "BAT IS UP"};
  EXPECT_EQ(charactersPast("BAT IS ON", read), 2u);
  EXPECT_EQ(charactersPast("CAT IS ON", read), 0u);
  EXPECT_EQ(charactersPast("RAT IS ON", read), 9u);
  EXPECT_EQ(charactersPast("RAT IS ON", {}), 9u);
}

TEST(SentenceCandidates, SpellsAnUnknownWordWithEachLetterLeftFree) {
  const FakeModel model({{"IS", -2}, {"ON", -2}, {"CAT", -3}});
  TextScorer scorer(model, shippedNames(), kCipher);
  EXPECT_FALSE(hasUnknownWordLetters(decoding("CAT IS ON", -10), scorer));
  const RankedDecoding first = decoding("ZQG IS ON", -20);
  EXPECT_TRUE(hasUnknownWordLetters(first, scorer));

  CandidateWeights weights;
  weights.first = 1;
  weights.budget = 100;
  weights.most = 1000;
  weights.total = 1000;
  const std::vector<RankedDecoding> candidates =
      sentenceCandidates({first}, scorer, kCipher, weights);
  // Z, Q and G stand only in a word no model knows: each takes, in turn,
  // every one of the 19 letters the key leaves free; I, S, O and N stay.
  ASSERT_EQ(candidates.size(), 1u + 3 * 19);
  EXPECT_EQ(candidates[0].text, first.text);
  std::set<std::string> seen;
  for (size_t i = 1; i < candidates.size(); ++i) {
    const RankedDecoding& c = candidates[i];
    EXPECT_TRUE(seen.insert(c.text).second) << c.text;
    EXPECT_EQ(c.text.substr(3), " IS ON") << c.text;
    size_t changed = 0;
    for (size_t k = 0; k < 3; ++k) {
      if (c.text[k] == first.text[k]) continue;
      ++changed;
      EXPECT_EQ(std::string("ZQGISON").find(c.text[k]), std::string::npos) << c.text;
    }
    EXPECT_EQ(changed, 1u) << c.text;
    EXPECT_DOUBLE_EQ(c.score, scorer.score(keyFor(kCipher, c.text))) << c.text;
    if (i > 1) {
      EXPECT_GE(candidates[i - 1].score, c.score) << c.text;
    }
  }
}

}  // namespace
}  // namespace qb
