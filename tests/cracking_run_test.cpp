#include "pipeline/cracking_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/report_printer.h"
#include "search/best_keys.h"
#include "search/decryption.h"
#include "tests/test_support.h"
#include "words/cipher_words.h"

namespace qb {
namespace {

using testing::crackReport;
using testing::tablesFrom;

std::string header(const std::string& outcome) {
  return "Parsing input...complete.\nCracking Cryptogram...complete.\n"
         "Sorting possibilities...complete.\n" +
         outcome;
}

// Expects the best texts one to a line, then an empty line and the time line, where a placeholder
// stands for the measured time so that reports can be compared exactly.
std::string solved(const std::string& count, const std::vector<std::string>& best) {
  std::string text = header(count + "\nBest solution(s):\n\n");
  for (const std::string& b : best) text += b + "\n";
  return text + "\nIt took <time>\n";
}

const std::string kNoSolution =
    "No solutions were found. Try increasing the allowed amount of unknown words\n";

// The score is in effect 100 minus the first number's percentage of the second, cut off and not
// rounded: 1 of 3 leaves 66.67 and scores 66.
TEST(SolutionScore, IsComputedInDoublesAndTruncated) {
  EXPECT_EQ(solutionScore(11, 20), 44);  // 0.55 * 100 is a little over 55
  EXPECT_EQ(solutionScore(10, 20), 50);
  EXPECT_EQ(solutionScore(1, 4), 75);
  EXPECT_EQ(solutionScore(0, 7), 100);
  EXPECT_EQ(solutionScore(7, 7), 0);
  EXPECT_EQ(solutionScore(1, 3), 66);
}

TEST(SolutionText, ShowsUndecidedLettersAsStars) {
  Key key;
  // A stands for T and B for O. C is given no meaning, so it becomes a star below, while spaces,
  // digits, punctuation and the byte above ASCII pass through unchanged.
  key.addInfo("AB", "TO");
  EXPECT_EQ(solutionText("AB C", key.getKey()), "TO *");
  EXPECT_EQ(solutionText("A1, 'B'!\xe9", key.getKey()), "T1, 'O'!\xe9");
}

TEST(CrackingRun, OneKeyIsOneSolution) {
  const WordTables t = tablesFrom({"TO"});
  EXPECT_EQ(crackReport("ab c", t, 0.5), solved("1 possible solution was found.", {"TO *"}));
}

TEST(CrackingRun, CountsEveryKeyButShowsOnlyTheBestBucket) {
  // Only IT for XY leaves YZ a candidate (TA); the other four choices leave
  // Z undecided, score 80 against 100, and are counted but not shown.
  const WordTables t = tablesFrom({"IT", "AT", "ON", "NO", "TA"});
  // Two cipher letters may not share a plain letter: AT for XY would need TA for YZ, but A is
  // already taken by X. The total of five also shows that a word which can be matched is not left
  // out as a further key.
  EXPECT_EQ(crackReport("XY YZ", t, 0.5), solved("5 possible solutions were found.", {"IT TA"}));
  EXPECT_EQ(crackReport("XY YZ", t, 0), solved("1 possible solution was found.", {"IT TA"}));
}

TEST(CrackingRun, KeysOfEqualScoreAreShownInSearchOrder) {
  const WordTables t = tablesFrom({"IT", "AT", "ON", "NO", "TA"});
  // The first word takes its candidates in table order, and for each the second word does the
  // same. Pairs that share a letter drop out, which leaves 2 + 2 + 3 + 3 + 2 = 12.
  EXPECT_EQ(crackReport("XY ZW", t, 0),
            solved("12 possible solutions were found.",
                   {"IT ON", "IT NO", "AT ON", "AT NO", "ON IT", "ON AT", "ON TA", "NO IT", "NO AT",
                    "NO TA", "TA ON", "TA NO"}));
}

TEST(CrackingRun, EqualTextsAreShownTwice) {
  // The doubled entry gives two candidates and so two keys with the same letters. Neither the
  // count nor the list removes duplicates.
  const WordTables t = tablesFrom({"GO", "GO"});
  EXPECT_EQ(crackReport("AB", t, 0), solved("2 possible solutions were found.", {"GO", "GO"}));
}

TEST(CrackingRun, NoKeyEndsAfterSorting) {
  const WordTables t = tablesFrom({"ABC"});
  EXPECT_EQ(crackReport("XY", t, 0.1), header(kNoSolution));
}

TEST(CrackingRun, TextWithoutWordsEndsAsWithoutKeys) {
  const WordTables t = tablesFrom({"A"});
  for (std::string_view text : {"", " ", " \t\r\n\f "}) {
    EXPECT_EQ(crackReport(text, t, 1), header(kNoSolution)) << "[" << text << "]";
  }
}

TEST(CrackingRun, DigitsAndPunctuationStayInPlace) {
  const WordTables t = tablesFrom({"HI"});
  // "42" is a word without letters and without candidates: it is skipped.
  EXPECT_EQ(crackReport("xy, 42!", t, 0.5), solved("1 possible solution was found.", {"HI, 42!"}));
}

TEST(CrackingRun, WordsWithEqualCountsAreSearchedInInputOrder) {
  // Both words have two candidates; the first word's order decides.
  const WordTables t = tablesFrom({"AB", "CD"});
  EXPECT_EQ(crackReport("XY ZW", t, 0),
            solved("2 possible solutions were found.", {"AB CD", "CD AB"}));
  // Had XY been searched first here too, AB for it would have put CD AB at the top. The unchanged
  // list shows that the order comes from the position in the text.
  EXPECT_EQ(crackReport("ZW XY", t, 0),
            solved("2 possible solutions were found.", {"AB CD", "CD AB"}));
}

TEST(CrackingRun, WordsWithFewerCandidatesComeFirst) {
  // THE has one candidate, so it is decided first and orders the keys.
  const WordTables t = tablesFrom({"AB", "CD", "THE"});
  EXPECT_EQ(crackReport("XY QRS", t, 0),
            solved("2 possible solutions were found.", {"AB THE", "CD THE"}));
}

TEST(CrackingRun, NonAsciiBytesCountAsCharactersOfTheText) {
  const WordTables t = tablesFrom({"TO"});
  EXPECT_EQ(crackReport("ab c\xe9", t, 0.5),
            solved("1 possible solution was found.", {"TO *\xe9"}));
}

TEST(CrackingRun, BestKeysFoundAgainWhenTheyDoNotFitInMemory) {
  const auto& t = testing::shippedTables();
  const std::string cryptogram = "XYZ QRS";
  std::ostringstream stored, again;
  ReportPrinter storedPrinter(stored, false), againPrinter(again, false);
  CrackSettings settings;
  settings.percentCanSkip = 0;
  crackCryptogram(cryptogram, t.words, t.contractionWords, settings, storedPrinter);
  // Too little for the keys of this search, so the run has to find them a second time. Nothing
  // else in the settings changes between the two runs.
  settings.bestKeysMemory = 1;
  crackCryptogram(cryptogram, t.words, t.contractionWords, settings, againPrinter);
  EXPECT_EQ(testing::maskTimes(again.str()), testing::maskTimes(stored.str()));
  // Guards the comparison above: with a short report the limit would prove little.
  EXPECT_GT(stored.str().size(), 100000u);
}

// A listener that takes the best texts one at a time, as listeners do unless
// they take blocks.
class TextRecorder : public CrackListener {
 public:
  void phaseStarted(Phase) override {}
  void phaseCompleted(Phase) override {}
  void noSolution() override {}
  void solutionCount(uint64_t) override {}
  void bestSolution(std::string_view text) override { texts.emplace_back(text); }
  void finished(int64_t) override {}
  void interrupted() override {}
  std::vector<std::string> texts;
};

TEST(CrackingRun, BlocksOfBestTextsReachAListenerTextByText) {
  struct Case {
    const char* cryptogram;
    // A temporary table bound to this reference by the brace initialiser below lives as long as
    // the array.
    const WordTables& tables;
    double fraction;
  } cases[] = {
      {"XYZ QRS", testing::shippedTables(), 0},  // many blocks
      {"xy\nz, 42", tablesFrom({"TO"}), 1},      // a line feed inside the text
  };
  for (const Case& c : cases) {
    TextRecorder recorder;
    std::ostringstream printed;
    ReportPrinter printer(printed, false);
    CrackSettings settings;
    settings.percentCanSkip = c.fraction;
    crackCryptogram(c.cryptogram, c.tables.words, c.tables.contractionWords, settings, recorder);
    crackCryptogram(c.cryptogram, c.tables.words, c.tables.contractionWords, settings, printer);
    std::string lines;
    for (const std::string& text : recorder.texts) lines += text + "\n";
    const std::string report = printed.str();
    // 19 is the length of the heading with its two line ends, so from points at the first best
    // text. The 9 further down is the length of the text compared there.
    const size_t from = report.find("Best solution(s):\n\n") + 19;
    ASSERT_GT(recorder.texts.size(), 0u) << c.cryptogram;
    EXPECT_EQ(report.substr(from, lines.size()), lines) << c.cryptogram;
    EXPECT_EQ(report.substr(from + lines.size(), 9), "\nIt took ") << c.cryptogram;
  }
  // A single text with a line feed in it must arrive as one text. Cutting the block at line feeds
  // would give two, TO and a star.
  TextRecorder oneKey;
  const WordTables t = tablesFrom({"TO"});
  CrackSettings settings;
  settings.percentCanSkip = 0.5;
  crackCryptogram("xy\nz", t.words, t.contractionWords, settings, oneKey);
  EXPECT_EQ(oneKey.texts, std::vector<std::string>{"TO\n*"});
}

// Keeps the blocks of best texts as they come.
class LinesRecorder : public TextRecorder {
 public:
  // Appends the block whole and does not pass it on to bestSolution, so texts stays empty in this
  // recorder. The parameter hides the member of the same name, hence this->.
  void bestSolutions(std::string_view lines, size_t) override { this->lines += lines; }
  std::string lines;
};

// Every key's line, written through both of BestLines' ways of putting in
// the last word's letters: from a row made once per candidate, and one by
// one when there is no room for rows.
class BothWays : public KeySink {
 public:
  explicit BothWays(std::string_view upper)
      : rows_(upper, withRows, nullptr), noRows_(upper, withoutRows, nullptr, 0) {}
  void take(const KeyBatch& batch) override {
    EXPECT_TRUE(rows_.add(batch));
    EXPECT_TRUE(noRows_.add(batch));
  }
  // Call this after the last batch and before reading the recorders, since lines may still be
  // waiting to be handed on.
  void finish() {
    EXPECT_TRUE(rows_.finish());
    EXPECT_TRUE(noRows_.finish());
  }
  LinesRecorder withRows, withoutRows;

 private:
  // Members are built in the order of declaration, so these must stay below the recorders they are
  // given in the constructor.
  BestLines rows_, noRows_;
};

TEST(BestLines, RowsOfTheLastWordsLettersChangeNoLine) {
  struct Case {
    const char* cryptogram;
    double fraction;
  } cases[] = {
      {"XYZ QRS", 0},  // one last word, blocks handed on midway
      {"YTO VY LRPQ XG DRQMPT. V HX RJXDH IVQB DRQMPT.", 0.1},
      {"PJT VW JQD, XQT ZVGDNS FQVNL.", 0.1},
      {"LO DSXO S UNRNKF PM LESH LO FOH. PCH LO DSXO S UNWO PM LESH LO FNRO.", 0.1},
      {"ZFO RDEP NVP ZR CVUE UJ ZR CVUE ZR ZMP.", 0.1},
      {"QXZKV FR WQZJ JQQ QXZKV", 0.34},  // words left out, last words that change
      {"xy\nz, 42 ab", 1},
  };
  const auto& t = testing::shippedTables();
  for (const Case& c : cases) {
    const auto parsed = parseCryptogram(c.cryptogram, t.words, t.contractionWords);
    const Decryption decryption(parsed->order, c.fraction);
    BothWays both(parsed->upper);
    decryption.decrypt(both);
    both.finish();
    EXPECT_FALSE(both.withRows.lines.empty()) << c.cryptogram;
    // The comparison is made inside EXPECT_TRUE, so a failure names the cryptogram without
    // printing both long texts.
    EXPECT_TRUE(both.withRows.lines == both.withoutRows.lines) << c.cryptogram;
  }
}

TEST(CrackingRun, LongCryptogramsSearchWithoutDeepRecursion) {
  // Twenty thousand words, one level of the search each.
  const WordTables t = tablesFrom({"A", "I"});
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "x ";
  // All the words are the same letter, so the first choice settles the rest and just two keys
  // remain, all A and all I. The space after the last word is kept in the texts.
  const std::string report = crackReport(text, t, 0);
  EXPECT_NE(report.find("\n2 possible solutions were found.\n"), std::string::npos);
  std::string allA, allI;
  for (int i = 0; i < 20000; ++i) {
    allA += "A ";
    allI += "I ";
  }
  EXPECT_NE(report.find("\n\n" + allA + "\n" + allI + "\n\nIt took"), std::string::npos);
}

TEST(CrackingRun, ASecondThreadChangesNothing) {
  // Long searches, where the helper thread takes part.
  const char* cryptograms[] = {
      "YTO VY LRPQ XG DRQMPT. V HX RJXDH IVQB DRQMPT.",
      "NGZT UGFFE OUBVT QUB GXT ITGX, GIK OUBVT QUB GXT JGX QMDD ABNT.",
      "PJT VW JQD, XQT ZVGDNS FQVNL.",
      "LO DSXO S UNRNKF PM LESH LO FOH. PCH LO DSXO S UNWO PM LESH LO FNRO.",
      "XYZ QRS",
  };
  const auto& t = testing::shippedTables();
  for (const char* cryptogram : cryptograms) {
    std::string reports[2];
    // The first pass runs without the helper and gives the report that the second must match.
    // Times are masked because they differ from run to run.
    for (int helper = 0; helper < 2; ++helper) {
      std::ostringstream out;
      ReportPrinter printer(out, false);
      CrackSettings settings;
      settings.helperThread = helper == 1;
      crackCryptogram(cryptogram, t.words, t.contractionWords, settings, printer);
      reports[helper] = testing::maskTimes(out.str());
    }
    EXPECT_EQ(reports[1], reports[0]) << cryptogram;
  }
}

TEST(CrackingRun, StopsWhenInterrupted) {
  const auto& t = testing::shippedTables();
  std::atomic<bool> cancel{true};
  std::ostringstream out;
  ReportPrinter printer(out, false);
  CrackSettings settings;
  settings.percentCanSkip = 0;
  settings.cancel = &cancel;
  EXPECT_EQ(crackCryptogram("ABCDE FGHIJ KLMNO", t.words, t.contractionWords, settings, printer),
            CrackOutcome::kInterrupted);
  // The flag is up before the run starts, yet parsing still completes. The cracking phase is the
  // one that stops, so its line lacks the word complete.
  EXPECT_EQ(out.str(), "Parsing input...complete.\nCracking Cryptogram...\nInterrupted.\n");
}

TEST(CrackingRun, StopsPrintingWhenInterruptedBetweenBlocksOfTexts) {
  // The flag is raised while the first block of best texts is handed on:
  // nothing more is printed, and the run ends as interrupted.
  struct Interrupter : TextRecorder {
    std::atomic<bool> cancel{false};
    size_t blocks = 0;
    bool wasInterrupted = false, wasFinished = false;
    void bestSolutions(std::string_view lines, size_t textLength) override {
      ++blocks;
      // Raised before the base class splits the block, so the texts of this block are still
      // recorded and only later blocks are held back.
      cancel = true;
      CrackListener::bestSolutions(lines, textLength);
    }
    void interrupted() override { wasInterrupted = true; }
    void finished(int64_t) override { wasFinished = true; }
  } listener;
  const auto& t = testing::shippedTables();
  CrackSettings settings;
  settings.percentCanSkip = 0;
  settings.cancel = &listener.cancel;
  EXPECT_EQ(crackCryptogram("XYZ QRS", t.words, t.contractionWords, settings, listener),
            CrackOutcome::kInterrupted);
  EXPECT_EQ(listener.blocks, 1u);
  EXPECT_GT(listener.texts.size(), 100u);  // one block's worth
  EXPECT_TRUE(listener.wasInterrupted);
  EXPECT_FALSE(listener.wasFinished);
}

}  // namespace
}  // namespace qb
