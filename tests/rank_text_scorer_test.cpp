#include <gtest/gtest.h>

#include "scoring/language_model.h"
#include "scoring/text_scorer.h"
#include "search/key.h"
#include "tests/rank_fake_model.h"
#include "tests/test_support.h"
#include "words/word_table.h"

namespace qb {
namespace {

using testing::FakeModel;
using testing::keyFor;
using testing::shippedNames;
using testing::shippedTextTables;

TEST(TextScorer, SumsWordsInContextAndSentenceEnds) {
  const FakeModel model({{"GOOD", -3}, {"FOR", -2}, {"NOTHING", -4}, {"NO", -1}},
                        {{{"<s>", "GOOD"}, -1.5}, {{"GOOD", "FOR"}, -0.5}});
  // Hyphens and full stops part words; a word the model does not know is
  // spelled, and the next word starts its history anew.
  TextScorer scorer(model, shippedNames(), "GOOD-FOR-NOTHING. XY NO");
  ASSERT_EQ(scorer.tokens().size(), 5u);
  Key::Table identity{};
  for (int c = 0; c < 26; ++c) identity[static_cast<size_t>(c)] = static_cast<char>('A' + c);
  const double end = FakeModel::kEndScore;
  const double xy = FakeModel::kUnknownWord + 2 * FakeModel::kLetter;
  EXPECT_DOUBLE_EQ(scorer.score(identity), -1.5 - 0.5 - 4 + end + xy - 1 + end);
}

TEST(TextScorer, FillsAnUndecidedLetterWhereThatIsLikelier) {
  struct Case {
    const char* cipher;
    const char* partial;  // the key's decoding, '*' undecided
    const char* filled;
  } cases[] = {
      // HONOUR is a word the model knows: the undecided letter becomes U.
      {"ABCBDE", "HONO*R", "HONOUR"},
      // U is taken by another cipher letter: nothing else makes a word.
      {"ABCBDE FG", "HONO*R UP", "HONO*R UP"},
      // No letter makes a known word: every letter is unlikelier than '*'.
      {"ABCD", "WO*D", "WO*D"},
      // Two undecided letters of one word: each alone makes no word, so
      // the word is completed as a whole.
      {"ABCBDE", "HO*O*R", "HONOUR"},
      // ... unless a letter it needs is taken: N stands for F here.
      {"ABCBDE F", "HO*O*R N", "HO*O*R N"},
      // ... or no word the model knows has its pattern.
      {"ABCDEF", "HON**R", "HON**R"},
      // The part of a word before an apostrophe is completed alone.
      {"ABCBDE'F", "HO*O*R'S", "HONOUR'S"},
  };
  const FakeModel model({{"HONOUR", -5}, {"HONOUR'S", -6}, {"UP", -2}, {"WORD", -40}});
  for (const Case& c : cases) {
    TextScorer scorer(model, shippedNames(), c.cipher);
    const Key::Table key = keyFor(c.cipher, c.partial);
    const TextScorer::Filled filled = scorer.fill(key);
    EXPECT_EQ(solutionText(c.cipher, filled.key), c.filled) << c.partial;
    EXPECT_DOUBLE_EQ(filled.score, TextScorer(model, shippedNames(), c.cipher).score(filled.key))
        << c.partial;
    EXPECT_GE(filled.score, scorer.score(key)) << c.partial;
  }
}

// fillAll leaves no letter undecided while a plain letter is left: where
// no letter makes the text likelier, the one that costs least.
TEST(TextScorer, FillAllDecidesEveryLetterItCan) {
  const FakeModel model({{"HONOUR", -5}, {"UP", -2}, {"WORD", -40}});
  for (const auto& [cipher, partial] :
       {std::pair{"ABCBDE FG", "HONO*R UP"}, {"ABCD", "WO*D"}, {"ABCBDE", "HO*O*R"}}) {
    TextScorer scorer(model, shippedNames(), cipher);
    const TextScorer::Filled filled = scorer.fillAll(keyFor(cipher, partial));
    const std::string text = solutionText(cipher, filled.key);
    EXPECT_EQ(text.find('*'), std::string::npos) << partial << " gave " << text;
    EXPECT_DOUBLE_EQ(filled.score, TextScorer(model, shippedNames(), cipher).score(filled.key))
        << partial;
  }
  // Every plain letter taken: the last cipher letter stays undecided.
  const std::string cipher = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  TextScorer scorer(model, shippedNames(), cipher);
  Key::Table key = keyFor(cipher, "ABCDEFGHIJKLMNOPQRSTUVWXY*");
  EXPECT_EQ(solutionText(cipher, scorer.fillAll(key).key), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// A word the model does not know but the dictionary lists is a real word:
// it scores as such, far above a string of letters of its pattern, and a
// fill makes it where it can.
TEST(TextScorer, ScoresAWordTheDictionaryListsAsAWord) {
  const FakeModel model({{"IS", -1}});
  WordTable dictionary(40, false);
  dictionary.add("RIPEST");
  const std::string cipher = "ABCDEF";
  TextScorer plain(model, shippedNames(), cipher);
  TextScorer listed(model, shippedNames(), cipher, &dictionary);
  const Key::Table ripest = keyFor(cipher, "RIPEST");
  EXPECT_DOUBLE_EQ(plain.score(ripest),
                   FakeModel::kUnknownWord + 6 * FakeModel::kLetter + FakeModel::kEndScore);
  EXPECT_DOUBLE_EQ(listed.score(ripest), FakeModel::kListedWord + FakeModel::kEndScore);
  EXPECT_EQ(solutionText(cipher, listed.fill(keyFor(cipher, "RI*EST")).key), "RIPEST");
  EXPECT_EQ(solutionText(cipher, listed.fill(keyFor(cipher, "R**EST")).key), "RIPEST");
  EXPECT_EQ(solutionText(cipher, plain.fill(keyFor(cipher, "RI*EST")).key), "RI*EST");
}

TEST(TextScorer, FillsUnderTheEnglishModel) {
  std::unique_ptr<LanguageModel> model;
  const Status loaded = loadEnglishModel(defaultModelPath(), &model);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  struct Case {
    const char* cipher;
    const char* partial;
    const char* filled;
  } cases[] = {
      {"XCZCBM HY JMIOG", "HONO*R IS GREAT", "HONOUR IS GREAT"},
      {"QBXAQZKJHQZ", "A**HANISTAN", "AFGHANISTAN"},
  };
  for (const Case& c : cases) {
    TextScorer scorer(*model, shippedNames(), c.cipher);
    const TextScorer::Filled filled = scorer.fill(keyFor(c.cipher, c.partial));
    EXPECT_EQ(solutionText(c.cipher, filled.key), c.filled);
  }
}

TEST(TextScorer, QuotationMarksAroundAWordAreNotPartOfIt) {
  const FakeModel model({{"GO", -2}, {"LET'S", -3}});
  TextScorer scorer(model, shippedNames(), "'LET'S GO'");
  EXPECT_EQ(scorer.word("'LET'S").id, model.wordId("LET'S"));
  EXPECT_EQ(scorer.word("GO'").id, model.wordId("GO"));
  EXPECT_EQ(scorer.word("GO*").id, LanguageModel::kNoWord);
}

}  // namespace
}  // namespace qb
