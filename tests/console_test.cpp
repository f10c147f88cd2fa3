#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <utility>

#include "console/console_session.h"
#include "console/main_class.h"
#include "console/screens.h"
#include "tests/test_support.h"
#include "words/word_lists.h"

namespace qb {
namespace {

// getline drops the line ends and adds no empty line after a final one, so a missing last line end
// would not show here and needs its own check.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Screens, ClearScreenIsFiftyLineEnds) {
  std::ostringstream out;
  clearScreen(out);
  EXPECT_EQ(out.str(), std::string(50, '\n'));
}

TEST(Screens, BoxesAreSeventyNineColumnsWide) {
  struct Case {
    void (*show)(std::ostream&);
    size_t lines;
  } cases[] = {{showMainMenu, 15},
               {showHelpMenu, 15},
               {showAboutMenu, 18},
               {showOptionsMenu, 13},
               {showReadFromFileInstructions, 15}};
  for (const Case& c : cases) {
    std::ostringstream out;
    c.show(out);
    const auto lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(out.str().back(), '\n');
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const bool border = line.starts_with(" -");
      const bool exitLine = line.find("Enter the command exit") != std::string::npos;
      EXPECT_EQ(line.size(), border ? 78u : exitLine ? 80u : 79u) << line;
      if (!border) {
        EXPECT_TRUE(line.starts_with("|") && line.ends_with("|")) << line;
      }
    }
    EXPECT_EQ(lines[1],
              "|                               Quillenbrooke V.3.0                           |");
  }
}

TEST(Screens, FileInstructionsShowSingleBackslashes) {
  std::ostringstream out;
  showReadFromFileInstructions(out);
  EXPECT_NE(out.str().find("Ex: C:\\My Documents\\cryptogram.txt  "), std::string::npos);
}

TEST(Screens, BannerSteppsLeftInThreeBlocksAndPausesFourteenTimes) {
  std::ostringstream out;
  int pauses = 0;
  outputIntro(out, [&] { ++pauses; });
  EXPECT_EQ(pauses, 14);
  const auto lines = linesOf(out.str());
  ASSERT_EQ(lines.size(), 15u);
  for (size_t i = 0; i < 15; ++i) {
    const size_t tabs = 3 - i / 5;
    const size_t width = i < 5 ? 36 : i < 10 ? 46 : i < 14 ? 58 : 57;
    EXPECT_EQ(lines[i].substr(0, tabs), std::string(tabs, '\t')) << i;
    EXPECT_NE(lines[i][tabs], '\t') << i;
    EXPECT_EQ(lines[i].size() - tabs, width) << i;
    EXPECT_EQ(lines[i].find_first_not_of(" _/\\|,<()", tabs), std::string::npos) << i;
  }
}

// The console on strings, without the banner's pauses.
std::string session(const std::string& input, double* setting = nullptr) {
  std::istringstream in(input);
  std::ostringstream out;
  double percent = 0.1;
  ConsoleEnvironment environment;
  environment.seed = 1;
  ConsoleSession console(in, out, testing::shippedTables(), setting ? *setting : percent,
                         environment);
  EXPECT_EQ(console.run(), 0);
  return out.str();
}

TEST(ConsoleSession, EndOfInputEndsTheSessionAtEveryPrompt) {
  // The scripts break off at different depths, from no line at all up to a value given after set.
  // The helper checks that run() still returns 0.
  const char* prompts[] = {"",      "\n",    "\n1\n",      "\n1\nAB\n",  "\n2\n",         "\n3\n",
                           "\n4\n", "\n5\n", "\n5\nfoo\n", "\n5\nset\n", "\n5\nset\n5\n", "\n6\n"};
  for (const char* input : prompts) {
    const std::string out = session(input);
    EXPECT_FALSE(out.empty()) << input;
  }
}

TEST(ConsoleSession, TheSettingLivesOnAfterEachDialogue) {
  double setting = 0.1;
  // 12.5 is read as a percentage and kept as 0.125; abc is no number and leaves that value alone.
  // The later sessions start from what the one before left.
  session("\n5\nset\n12.5\n\n5\nset\nabc\n\nexit\n", &setting);
  EXPECT_EQ(setting, 0.125);
  session("\n5\nset\n-10\n\nexit\n", &setting);
  EXPECT_EQ(setting, -0.1);
  session("\n5\nback\nexit\n", &setting);
  EXPECT_EQ(setting, -0.1);
}

TEST(ConsoleSession, EncryptShowsTheCipherTextAndItsKey) {
  const std::string out = session("\n3\nHello, World!\n\nexit\n");
  const size_t at = out.find("\nEncrypted sentence: ");
  ASSERT_NE(at, std::string::npos);
  const auto lines = linesOf(out.substr(at + 1));
  ASSERT_GE(lines.size(), 5u);
  const std::string cipher = lines[0].substr(std::string("Encrypted sentence: ").size());
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Key: ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Five characters of margin, as wide as the key's label, and 26 letters, so each cipher letter
  // stands under its plain one.
  ASSERT_EQ(lines[3].size(), 31u);
  EXPECT_TRUE(lines[3].starts_with("     "));
  const std::string key = lines[3].substr(5);
  // The cipher text follows the key shown, and keeps what is not a letter.
  std::string expected;
  for (char c : std::string("HELLO, WORLD!")) expected += c >= 'A' && c <= 'Z' ? key[c - 'A'] : c;
  EXPECT_EQ(cipher, expected);
  EXPECT_EQ(lines[4], "Press any key to return to the main menu.");
}

// A report from its count of keys on, its time line left out: the part that
// is the same from run to run, whatever progress went before it.
std::string reportPart(const std::string& output) {
  const size_t count = output.find("41 possible solutions were found.");
  if (count == std::string::npos) return "no count in: " + output;
  const size_t end = output.find("Press any key to return to the main menu.", count);
  std::string kept;
  for (const std::string& line : linesOf(output.substr(count, end - count))) {
    if (!line.starts_with("It took ")) kept += line + "\n";
  }
  return kept;
}

TEST(MainClass, DoCryptogramReportsWhatTheMenuReports) {
  const std::string cryptogram = "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.";
  const WordTables tables = loadWordTables(builtinFinalText(), builtinContractionsText());
  MainClass::words = &tables.words;
  MainClass::contractionWords = &tables.contractionWords;
  MainClass::tables = &tables;
  std::ostringstream out;
  std::streambuf* const console = std::cout.rdbuf(out.rdbuf());
  MainClass::doCryptogram(cryptogram);
  std::cout.rdbuf(console);
  MainClass::words = MainClass::contractionWords = nullptr;
  MainClass::tables = nullptr;
  const std::string report = reportPart(out.str());
  EXPECT_NE(report.find("THE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY."),
            std::string::npos)
      << report;
  EXPECT_EQ(report, reportPart(session("\n1\n" + cryptogram + "\n\nexit\n")));
}

}  // namespace
}  // namespace qb
