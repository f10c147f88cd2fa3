// The solve of cryptograms without word breaks: telling the form apart,
// splitting runs of letters into words, and whole solves with their limits.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "nobreaks/letter_quadgrams.h"
#include "nobreaks/letter_run.h"
#include "nobreaks/word_segmenter.h"
#include "pipeline/nobreak_solve.h"
#include "scoring/language_model.h"
#include "tests/test_support.h"
#include "words/word_breaks.h"
#include "words/word_lists.h"

namespace qb {
namespace {

const LanguageModel& englishModel() {
  static std::unique_ptr<LanguageModel> model;
  static const Status loaded = loadEnglishModel(defaultModelPath(), &model);
  if (!model) ADD_FAILURE() << loaded.message();
  return *model;
}

// The shipped lists lent as an engine lends them, with the English model.
SolveResources englishResources() {
  return testing::shippedResources(testing::shippedTables(), &englishModel());
}

// A text of ours in the public domain (1863), 201 letters.
constexpr std::string_view kAddress =
    "FOUR SCORE AND SEVEN YEARS AGO OUR FATHERS BROUGHT FORTH ON THIS CONTINENT A NEW NATION "
    "CONCEIVED IN LIBERTY AND DEDICATED TO THE PROPOSITION THAT ALL MEN ARE CREATED EQUAL NOW WE "
    "ARE ENGAGED IN A GREAT CIVIL WAR";

std::string lettersOnly(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') out += c;
  }
  return out;
}

// The letters of a text enciphered by a fixed key, in groups of five.
std::string inFives(std::string_view plain) {
  constexpr std::string_view kKey = "QWERTYUIOPASDFGHJKLZXCVBNM";  // cipher of plain A..Z
  std::string out;
  size_t n = 0;
  for (char c : plain) {
    if (c < 'A' || c > 'Z') continue;
    if (n > 0 && n % 5 == 0) out += ' ';
    out += kKey[static_cast<size_t>(c - 'A')];
    ++n;
  }
  return out;
}

TEST(WordBreaksTest, TellsTheFormApart) {
  struct Case {
    std::string_view text;
    bool without;
  };
  const std::vector<Case> cases = {
      {"GSVHV XIVGL UTVGG RMTZS VZWRH TVGGR MTHGZ IGVW", true},
      {"GSVHV XIVGL UTVGG RMTZS VZWRH", true},
      {"gsvhv xivgl utvgg rmtzs vzwrh t", true},
      {"  GSVHV\tXIVGL  UTVGG RMTZS VZWRH TV\n", true},
      {"GSVHVXIVGLUTVGGRMTZSVZWRHTVGGRMTHGZIGVW", true},
      {"GSVHVXIVGLUTVGGRMTZ,S.", true},
      // With word breaks:
      {"CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.", false},
      {"GREAT MINDS THINK ALIKE", false},         // four five-letter words
      {"ABCDE FGHIJ KLM", false},                 // too few groups
      {"GSVHV XIVGL UTVGG RMTZS VZWRH.", false},  // a stop: written as words
      {"GSVHV XIVGL UTVG RMTZS VZWRH", false},    // a group of four inside
      {"GSVHV XIVGL UTVGG RMTZS VZWRHT", false},  // a last group of six
      {"GSVHVXIVGLUTVGGRMTZ", false},             // a run of 19 letters
      {"W CRGRI ABWCU ZX ABR XTATIR", false},
      {"", false},
      {"     ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lacksWordBreaks(c.text), c.without) << c.text;
    EXPECT_EQ(readWithoutBreaks(c.text, WordBreaks::kAuto), c.without) << c.text;
    EXPECT_FALSE(readWithoutBreaks(c.text, WordBreaks::kKept)) << c.text;
    EXPECT_TRUE(readWithoutBreaks(c.text, WordBreaks::kNone)) << c.text;
  }
}

TEST(WordBreaksTest, NamesItsChoices) {
  for (const WordBreaks w : {WordBreaks::kAuto, WordBreaks::kKept, WordBreaks::kNone}) {
    EXPECT_EQ(wordBreaksNamed(wordBreaksName(w)), w);
  }
  EXPECT_FALSE(wordBreaksNamed("no"));
  EXPECT_FALSE(wordBreaksNamed(""));
}

TEST(WordSegmenterTest, SplitsARunIntoWords) {
  const std::string plain = "THESECRETOFGETTINGAHEADISGETTINGSTARTED";
  const std::vector<uint8_t> codes = letterCodes(plain);
  const std::vector<size_t> parts =
      testing::shippedTextTables().segmenter().get().split(codes.data(), codes.size());
  EXPECT_EQ(withBreaks(plain, parts, nullptr), "THE SECRET OF GETTING AHEAD IS GETTING STARTED");
}

TEST(WordSegmenterTest, KeepsUnlistedLettersTogether) {
  // Lines of another form than "WORD number" are passed over.
  const WordSegmenter words("THE -1.4\r\nCAT -4\nQZX\nqzx -1\nQZ x\n -1\nQZ -1z\n");
  const std::vector<uint8_t> codes = letterCodes("THEQZXCAT");
  EXPECT_EQ(withBreaks("THEQZXCAT", words.split(codes.data(), codes.size()), nullptr),
            "THE QZX CAT");
}

// The split with each initial followed by a full stop.
std::string markedSplit(const WordSegmenter& words, std::string_view plain) {
  const std::vector<uint8_t> codes = letterCodes(plain);
  std::vector<bool> initials;
  const std::vector<size_t> parts = words.split(codes.data(), codes.size(), &initials);
  EXPECT_EQ(initials.size(), parts.size());
  std::string text = withBreaks(plain, parts, nullptr), out;
  size_t part = 0;
  for (char c : text) {
    if (c == ' ' && initials[part++]) out += '.';
    out += c;
  }
  if (!initials.empty() && initials.back()) out += '.';
  return out;
}

TEST(WordSegmenterTest, ReadsInitialsBeforeAName) {
  const WordSegmenter& shipped = testing::shippedTextTables().segmenter().get();
  const struct {
    const char* plain;
    const char* split;
  } cases[] = {
      {"TEENAGEBOYSPJOROURKE", "TEENAGE BOYS P. J. OROURKE"},
      {"THEINSTRUMENTPLAYSITSELFJSBACH", "THE INSTRUMENT PLAYS ITSELF J. S. BACH"},
      {"OFWISDOMJTOLKIEN", "OF WISDOM J. TOLKIEN"},
      // A name of the list without a vowel is initials run together.
      {"THEPATHOFWISDOMJRRTOLKIEN", "THE PATH OF WISDOM J. R. R. TOLKIEN"},
      {"ARTHURCCLARKE", "ARTHUR C. CLARKE"},
      // Not before a word that is no name, nor more than three in a run.
      {"ITISAGOODDAY", "IT IS A GOOD DAY"},
      {"THISISTHEWAYXPETER", "THIS IS THE WAY X PETER"},
      // After a given name, before any word.
      {"THEBEHOLDERLAURENCEJPETER", "THE BEHOLDER LAURENCE J. PETER"},
      // Nor before a name of fewer than four letters.
      {"THEWAYKHROSCHEV", "THE WAY KH ROS CHEV"},
      {"WISDOMJSRJTOLKIEN", "WISDOM J S. R. J. TOLKIEN"},
  };
  for (const auto& c : cases) EXPECT_EQ(markedSplit(shipped, c.plain), c.split) << c.plain;
}

TEST(WordSegmenterTest, RanksInitialsByTheNamesThatBeginWithThem) {
  // Two names, JAN the likelier: J before a name outscores Q, and both
  // outscore letters that belong to no word.
  const WordSegmenter words("THE -1.4\n", "JAN -3\nQUINN -5\nKEATS -6\n", 0);
  std::vector<float> scratch;
  auto score = [&](std::string_view plain) {
    const std::vector<uint8_t> codes = letterCodes(plain);
    return words.score(codes.data(), codes.size(), &scratch);
  };
  EXPECT_GT(score("THEJKEATS"), score("THEQKEATS"));
  EXPECT_GT(score("THEQKEATS"), score("THEQXKEATS") + WordSegmenter::kUnlistedLetter);
  EXPECT_EQ(markedSplit(words, "THEJKEATS"), "THE J. KEATS");
  // Without a names list there are no initials.
  const WordSegmenter plainWords("THE -1.4\nKEATS -6\n");
  EXPECT_EQ(markedSplit(plainWords, "THEJKEATS"), "THE J KEATS");
}

// A split with each initial followed by a full stop.
std::string marked(std::string_view plain, const WordSegmenter::Split& split) {
  std::string text = withBreaks(plain, split.parts, nullptr), out;
  size_t part = 0;
  for (char c : text) {
    if (c == ' ' && split.initials[part++]) out += '.';
    out += c;
  }
  if (!split.initials.empty() && split.initials.back()) out += '.';
  return out;
}

TEST(WordSegmenterTest, BestSplitsBeginWithTheLikeliest) {
  const WordSegmenter& shipped = testing::shippedTextTables().segmenter().get();
  std::vector<float> scratch;
  for (const char* plain : {"THESECRETOFGETTINGAHEADISGETTINGSTARTED", "TEENAGEBOYSPJOROURKE",
                            "THEPATHOFWISDOMJRRTOLKIEN", "THEBEHOLDERLAURENCEJPETER",
                            "THEWAYKHROSCHEV", "WISDOMJSRJTOLKIEN", "AAIAQXZQA", "Q", ""}) {
    const std::vector<uint8_t> codes = letterCodes(plain);
    const std::vector<WordSegmenter::Split> splits =
        shipped.bestSplits(codes.data(), codes.size(), 8);
    ASSERT_FALSE(splits.empty()) << plain;
    EXPECT_EQ(marked(plain, splits[0]), markedSplit(shipped, plain));
    EXPECT_FLOAT_EQ(splits[0].score, shipped.score(codes.data(), codes.size(), &scratch)) << plain;
    for (size_t i = 0; i < splits.size(); ++i) {
      EXPECT_EQ(splits[i].initials.size(), splits[i].parts.size());
      size_t letters = 0;
      for (size_t part : splits[i].parts) letters += part;
      EXPECT_EQ(letters, codes.size());
      for (size_t j = 0; j < i; ++j) {
        EXPECT_NE(marked(plain, splits[i]), marked(plain, splits[j])) << plain;
        EXPECT_LE(splits[i].score, splits[j].score) << plain;
      }
    }
  }
}

TEST(WordSegmenterTest, BestSplitsComeInTheOrderOfTheirScores) {
  const WordSegmenter words("THE -1.4\nRAPIST -5\nTHERAPIST -5.5\nA -1.5\n", "JAN -3\nKEATS -6\n",
                            0);
  const std::vector<uint8_t> codes = letterCodes("THERAPISTAJKEATS");
  std::vector<std::string> got;
  for (const WordSegmenter::Split& s : words.bestSplits(codes.data(), codes.size(), 4)) {
    got.push_back(marked("THERAPISTAJKEATS", s));
  }
  // THE RAPIST is 0.9 less likely than THERAPIST, J unlisted 2 less than
  // J as an initial, A as an initial 4.5 less than the word A.
  const std::vector<std::string> expected = {"THERAPIST A J. KEATS", "THE RAPIST A J. KEATS",
                                             "THERAPIST A J KEATS", "THE RAPIST A J KEATS"};
  EXPECT_EQ(got, expected);
}

TEST(LetterQuadgramsTest, EnglishOutscoresItsEncipherment) {
  const std::vector<uint8_t> plain = letterCodes(kAddress);
  const std::vector<uint8_t> cipher = letterCodes(inFives(kAddress));
  const LetterQuadgrams& model = testing::shippedTextTables().quadgrams().get();
  EXPECT_GT(model.score(plain.data(), plain.size()), model.score(cipher.data(), cipher.size()));
  EXPECT_EQ(model.score(plain.data(), 0), 0);
  EXPECT_LT(model.score(plain.data(), 1), 0);
}

TEST(LetterRunTest, PutsBreaksBackKeepingCaseAndMarks) {
  PlainOf identity{};
  for (uint8_t c = 0; c < 26; ++c) identity[c] = c;
  EXPECT_EQ(withBreaks("thesE cret, of", {3, 6, 2}, &identity), "the sEcret, of");
  EXPECT_EQ(withBreaks("ABCDE", {5}, nullptr), "ABCDE");
  EXPECT_EQ(withBreaks("", {}, nullptr), "");
}

TEST(NoBreakSolveTest, SolvesAQuotationInGroupsOfFive) {
  SolveOptions options;
  options.top = 2;
  const SolveResult result = solveWithoutBreaks(inFives(kAddress), options, englishResources());
  ASSERT_FALSE(result.solutions.empty());
  EXPECT_EQ(result.solutions[0].text, kAddress);
  EXPECT_TRUE(result.solutions[0].score.has_value());
  EXPECT_FALSE(result.breaksKept);
  EXPECT_TRUE(result.complete);
  EXPECT_GT(result.keys, 0U);
}

TEST(NoBreakSolveTest, KeepsKnownLetters) {
  // Known letters that are wrong for the plain text: every decoding keeps
  // them all the same.
  SolveOptions options;
  options.top = 3;
  options.timeLimit = std::chrono::seconds(1);  // they keep the climbs from agreeing
  options.known['Q' - 'A'] = 'B';
  options.known['Z' - 'A'] = 'X';
  const SolveResult result = solveWithoutBreaks(inFives(kAddress), options, englishResources());
  ASSERT_FALSE(result.solutions.empty());
  for (const Solution& s : result.solutions) {
    EXPECT_EQ(s.key['Q' - 'A'], 'B');
    EXPECT_EQ(s.key['Z' - 'A'], 'X');
  }
}

TEST(NoBreakSolveTest, StopsAtTheTimeLimitAndOnCancel) {
  // A run of random letters never converges: only the clock or the cancel
  // flag ends it.
  const std::string noise = testing::randomLetters(300, 7);
  SolveOptions timed;
  timed.timeLimit = std::chrono::milliseconds(200);
  const SolveResult byClock = solveWithoutBreaks(noise, timed, englishResources());
  EXPECT_FALSE(byClock.complete);
  EXPECT_FALSE(byClock.cancelled);
  EXPECT_FALSE(byClock.solutions.empty());

  std::atomic<bool> cancel{true};
  SolveOptions cancelled;
  cancelled.cancel = &cancel;
  const SolveResult byFlag = solveWithoutBreaks(noise, cancelled, englishResources());
  EXPECT_FALSE(byFlag.complete);
  EXPECT_TRUE(byFlag.cancelled);
}

TEST(NoBreakSolveTest, OddRunsStillGetDecodings) {
  struct Case {
    std::string text;
    bool complete;  // whether the answer may be taken as the one
  };
  const std::vector<Case> cases = {
      {"QWERT", false},              // too short to tell
      {std::string(40, 'Q'), true},  // one letter, every key alike
      {"x", false},
  };
  for (const Case& c : cases) {
    SolveOptions options;
    options.timeLimit = std::chrono::seconds(5);
    const SolveResult result = solveWithoutBreaks(c.text, options, englishResources());
    ASSERT_FALSE(result.solutions.empty()) << c.text;
    EXPECT_EQ(lettersOnly(upperCase(result.solutions[0].text)).size(),
              lettersOnly(upperCase(c.text)).size());
    EXPECT_EQ(result.complete, c.complete) << c.text;
  }
  const SolveResult none = solveWithoutBreaks("12 34 !?", SolveOptions{}, englishResources());
  EXPECT_TRUE(none.solutions.empty());
}

}  // namespace
}  // namespace qb
