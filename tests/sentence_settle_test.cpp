#include "ranking/sentence_settle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

TEST(ReadingText, WritesTheAttributionsWordsAsNames) {
  struct Case {
    const char* text;
    SentenceCasing casing;
    const char* read;
  };
  const Case cases[] = {
      {"I WAS HERE. - WARREN KNOX", SentenceCasing::kSentence, "I was here. - Warren Knox"},
      {"ALL THUMBS. - GLASER AND WAY", SentenceCasing::kSentence, "All thumbs. - Glaser and Way"},
      {"IN THE FIFTIES. - STRANGE DE JIM", SentenceCasing::kSentence,
       "In the fifties. - Strange de Jim"},
      // A first name of three letters, initials and an apostrophe's tail.
      {"NO. - BOB O'NEILL", SentenceCasing::kSentence, "No. - Bob O'neill"},
      {"YES AND NO. -- J. R. R. TOLKIEN", SentenceCasing::kSentence,
       "Yes and no. -- J. R. R. Tolkien"},
      // No attribution: sentence case alone.
      {"WORK - LIFE AND PLAY", SentenceCasing::kSentence, "Work - life and play"},
      {"I WAS HERE. - WARREN KNOX", SentenceCasing::kLower, "i was here. - warren knox"},
  };
  for (const Case& c : cases) EXPECT_EQ(readingText(c.text, c.casing), c.read) << c.text;
}

// Decodings read later take their places by the sum, after those of the
// same sum, and the margin is the new first two's.
TEST(AddToSettled, PlacesEachByItsSum) {
  SentenceWeights weights;
  weights.weight = 1;
  weights.sure = 1;
  SentenceSettled settled;
  settled.decodings = {{"A", "", -10}, {"B", "", -12}};
  settled.sums = {-20, -23};
  settled.margin = 3;
  const std::vector<double> sentence = {-10.5, -12, -9};
  addToSettled(settled, {{"C", "", -9}, {"D", "", -11}, {"E", "", -20}}, sentence, weights);
  std::vector<std::string> texts;
  for (const RankedDecoding& d : settled.decodings) texts.push_back(d.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"C", "A", "B", "D", "E"}));
  EXPECT_EQ(settled.sums, (std::vector<double>{-19.5, -20, -23, -23, -29}));
  EXPECT_DOUBLE_EQ(*settled.margin, 0.5);
  EXPECT_TRUE(settled.close);
}

}  // namespace
}  // namespace qb
