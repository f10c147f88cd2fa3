/*
 * Follows an encrypted word from its text to its candidates. Apostrophes are taken out, the
 * remaining text is reduced to a pattern of numbered letters, and entries of the same length and
 * pattern are collected. The place of the first apostrophe decides whether they come from the
 * dictionary, the contractions or both. Most cases use tiny tables, so the whole candidate list,
 * with its order and repeats, can be compared.
 */
#include "words/word.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace qb {
namespace {

using testing::shippedTables;
using testing::tablesFrom;
using Texts = std::vector<std::string_view>;

// Each capital letter becomes its number and a blank, and anything else is copied as it stands
// with no blank. The blank keeps 1 followed by 1 apart from 11. In aB1 the small a is copied, B
// becomes "1 ", and the digit is copied, giving "a1 1".
TEST(FindPattern, NumbersLettersInOrderOfFirstAppearance) {
  struct Case {
    std::string_view text, pattern;
  } cases[] = {
      {"HELLO", "1 2 3 3 4 "},
      {"NOON", "1 2 2 1 "},
      {"CAT'S", "1 2 3 '4 "},
      {"AB-C", "1 2 -3 "},
      {"ABCDEFGHIJK", "1 2 3 4 5 6 7 8 9 10 11 "},
      {"", ""},
      {"aB1", "a1 1"},
      {"MR.", "1 2 ."},
  };
  for (const Case& c : cases) EXPECT_EQ(Word::findPattern(c.text), c.pattern) << c.text;
}

TEST(Word, ApostropheCasePicksTheLists) {
  const WordTables t =
      tablesFrom({"ABCS", "WXYZ", "DOGS", "ABCS", "TOPS"}, {"dont", "cats", "toys"});
  struct Case {
    std::string_view text;
    std::string word;
    int pos;
    bool contraction;
    Texts candidates;
  } cases[] = {
      // No apostrophe: the dictionary alone, by pattern, duplicates kept.
      {"QRST", "QRST", 0, false, {"ABCS", "WXYZ", "DOGS", "ABCS", "TOPS"}},
      // Nothing after the apostrophe: dictionary entries ending in S.
      {"QRST'", "QRST", 4, true, {"ABCS", "DOGS", "ABCS", "TOPS"}},
      // One letter after: those, then the contractions.
      {"QRS'T", "QRST", 3, true, {"ABCS", "DOGS", "ABCS", "TOPS", "DONT", "CATS", "TOYS"}},
      // Two or more: the contractions alone.
      {"QR'ST", "QRST", 2, true, {"DONT", "CATS", "TOYS"}},
      {"'QRST", "QRST", 0, true, {"DONT", "CATS", "TOYS"}},
      // Only the first apostrophe decides; all are removed.
      {"Q'R'S'T", "QRST", 1, true, {"DONT", "CATS", "TOYS"}},
      // Repeated letters must repeat in the candidate.
      {"QRSQ'", "QRSQ", 4, true, {}},
  };
  for (const Case& c : cases) {
    const Word w(c.text, t.words, t.contractionWords);
    EXPECT_EQ(w.getEncWord(), c.word) << c.text;
    EXPECT_EQ(w.getPos(), c.pos) << c.text;
    EXPECT_EQ(w.isContraction(), c.contraction) << c.text;
    // The pattern is that of the word without its apostrophes, so QRS'T and QRST share "1 2 3 4 ".
    EXPECT_EQ(w.getPattern(), Word::findPattern(c.word)) << c.text;
    EXPECT_EQ(w.getPossibleWords(), c.candidates) << c.text;
    EXPECT_EQ(w.getNumPossibleWords(), static_cast<int>(c.candidates.size())) << c.text;
  }
}

TEST(Word, DontWithTheShippedListsTakesPluralsThenContractions) {
  const Word w("DON'T", shippedTables().words, shippedTables().contractionWords);
  EXPECT_EQ(w.getEncWord(), "DONT");
  EXPECT_EQ(w.getPos(), 3);
  EXPECT_TRUE(w.isContraction());
  EXPECT_EQ(w.getPattern(), "1 2 3 4 ");
  const auto& candidates = w.getPossibleWords();
  const Texts contractions = {"AINT", "CANT", "DONT", "ISNT", "LETS",
                              "SHED", "WHOD", "WHOS", "WONT", "YOUD"};
  // This has to hold before the subtraction below, which is unsigned and would wrap to a huge
  // number.
  ASSERT_GT(candidates.size(), contractions.size());
  const size_t plurals = candidates.size() - contractions.size();
  EXPECT_EQ(Texts(candidates.begin() + static_cast<long>(plurals), candidates.end()), contractions);
  for (size_t i = 0; i < plurals; ++i) EXPECT_EQ(candidates[i].back(), 'S') << candidates[i];
  // LETS stands in both lists and is listed twice.
  EXPECT_EQ(std::count(candidates.begin(), candidates.end(), "LETS"), 2);
}

TEST(Word, RockNRollHasNoNineLetterContraction) {
  // Five letters follow the first apostrophe once the second is removed, so only contractions are
  // asked, and none has nine letters.
  const Word w("ROCK'N'ROLL", shippedTables().words, shippedTables().contractionWords);
  EXPECT_EQ(w.getEncWord(), "ROCKNROLL");
  EXPECT_EQ(w.getPos(), 4);
  EXPECT_EQ(w.getNumPossibleWords(), 0);
}

TEST(Word, EntriesWithPunctuationNeverMatchALetterWord) {
  // All entries are five characters long, like the word, so length rules none of them out and the
  // pattern alone must do it.
  const WordTables t = tablesFrom({"CAT'S", "BACK-", "MR.AB", "ab cd", "FIVES"});
  const Word w("QRSTU", t.words, t.contractionWords);
  EXPECT_EQ(w.getPossibleWords(), (Texts{"FIVES"}));
}

TEST(Word, OtherTextsAreMatchedByTheirWholePattern) {
  // Outside the cracking run any text may be given; its pattern keeps what
  // is not a letter, and so must a candidate's.
  const WordTables t = tablesFrom({"X-Y", "XY-", "X-X", "ab"});
  // A-B has the pattern "1 -2 ". X-Y gives the same, but XY- gives "1 2 -" and X-X gives "1 -1 ".
  EXPECT_EQ(Word("A-B", t.words, t.contractionWords).getPossibleWords(), (Texts{"X-Y"}));
  EXPECT_EQ(Word("ab", t.words, t.contractionWords).getPossibleWords(), (Texts{"ab"}));
}

TEST(Word, LengthsWithoutAListGiveNoCandidates) {
  const WordTables t = tablesFrom({"ABC"});
  EXPECT_EQ(Word("", t.words, t.contractionWords).getNumPossibleWords(), 0);
  EXPECT_EQ(Word("''", t.words, t.contractionWords).getNumPossibleWords(), 0);
  // 600 letters lie past the dictionary's 500 slots, and the 151 letters of the next word lie past
  // the 100 contraction slots. Both must give no candidates rather than read outside the table.
  EXPECT_EQ(Word(std::string(600, 'A'), t.words, t.contractionWords).getNumPossibleWords(), 0);
  EXPECT_EQ(Word(std::string(150, 'A') + "'S", t.words, t.contractionWords).getNumPossibleWords(),
            0);
}

TEST(Word, AnEmptyEntryIsTheCandidateOfAnEmptyWord) {
  const WordTables t = tablesFrom({"", "A"});
  EXPECT_EQ(Word("", t.words, t.contractionWords).getPossibleWords(), (Texts{""}));
  // An apostrophe alone asks for entries ending in S, and "" has no end.
  EXPECT_EQ(Word("'", t.words, t.contractionWords).getNumPossibleWords(), 0);
}

TEST(Word, ToStringListsEachCandidateWithABlank) {
  // DID and TOT share the pattern of XYX, "1 2 1 ", while THE has three different letters and is
  // left out.
  const WordTables t = tablesFrom({"DID", "TOT", "THE"});
  EXPECT_EQ(Word("XYX", t.words, t.contractionWords).toString(),
            "Word: XYX, Possibilities: DID TOT ");
  EXPECT_EQ(Word("XXX", t.words, t.contractionWords).toString(), "Word: XXX, Possibilities: ");
}

TEST(Word, ASecondApostropheStepChangesNothing) {
  const WordTables t = tablesFrom({});
  Word w("IT'S", t.words, t.contractionWords);
  // The constructor has already removed the apostrophe, so this call finds none and returns false.
  // The position and the flag from the first time must survive it.
  EXPECT_FALSE(w.hasContraction());
  EXPECT_EQ(w.getEncWord(), "ITS");
  EXPECT_EQ(w.getPos(), 2);
  EXPECT_TRUE(w.isContraction());
}

TEST(Word, WordsOfOnePatternShareTheirCandidatesThroughTheCache) {
  CandidateCache cache;
  const Word a("ABC", shippedTables().words, shippedTables().contractionWords, &cache);
  const Word b("XYZ", shippedTables().words, shippedTables().contractionWords, &cache);
  const Word c("XY'Z", shippedTables().words, shippedTables().contractionWords, &cache);
  // Addresses are compared, not contents: equal lists built twice would fail here.
  EXPECT_EQ(&a.getPossibleWords(), &b.getPossibleWords());
  // XY'Z has the same pattern as XYZ but draws on other lists, so the cache must tell the
  // apostrophe cases apart.
  EXPECT_NE(&a.getPossibleWords(), &c.getPossibleWords());
  EXPECT_EQ(
      c.getPossibleWords(),
      Word("XY'Z", shippedTables().words, shippedTables().contractionWords).getPossibleWords());
}

}  // namespace
}  // namespace qb
