// End-to-end: the real program, started in a folder of its own with a
// scripted standard input, and its whole output compared with the expected
// transcript. Each case is a pair of files in tests/e2e: NAME.in, the input,
// and NAME.out, the output, with the numbers of time lines written <time>.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/process.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder for one run, with the files that the cases name.
class Folder {
 public:
  Folder() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("qb-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(path_);
    fs::create_directories(path_);
    writeFile(path_ / "cryptogram.txt",
              "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.\r\nXYZ QRS\r\n");
    writeFile(path_ / "empty.txt", "");
    writeFile(path_ / "blank-first-line.txt", "\nABC\n");
    fs::create_directories(path_ / "folder");
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(QB_SOURCE_DIR) / "tests/e2e")) {
    if (entry.path().extension() == ".in") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Transcript : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcript, MatchesTheExpectedOutput) {
  const fs::path dir = fs::path(QB_SOURCE_DIR) / "tests/e2e";
  const Folder folder;
  const ProgramRun run =
      runProgram(QB_PROGRAM_PATH, folder.path().string(), readFile(dir / (GetParam() + ".in")));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  const std::string expected = readFile(dir / (GetParam() + ".out"));
  EXPECT_EQ(maskTimes(run.out), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Transcript, ::testing::ValuesIn(caseNames()), [](const auto& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

// The main menu and the prompt after it, as the program shows them.
std::string afterBanner(const std::string& output) {
  const std::string pause = "Press any key to procede to the main menu.";
  const size_t at = output.find(pause);
  return at == std::string::npos ? "" : output.substr(at + pause.size());
}

TEST(EndToEnd, UsesAWordListInItsWorkingFolder) {
  const Folder folder;
  writeFile(folder.path() / "final.txt", "IT\r\nA\r\n");
  const ProgramRun run = runProgram(QB_PROGRAM_PATH, folder.path().string(), "\n1\nXY\n\nexit\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.out.find("1 possible solution was found.\nBest solution(s):\n\nIT\n"),
            std::string::npos)
      << run.out;
}

TEST(EndToEnd, AWordListThatCannotBeReadEndsTheProgramBeforeTheBanner) {
  const Folder folder;
  fs::create_directories(folder.path() / "final.txt");
  const ProgramRun run = runProgram(QB_PROGRAM_PATH, folder.path().string(), "\nexit\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("final.txt"), std::string::npos) << run.err;
}

TEST(EndToEnd, HugeAndBinaryCryptogramsDoNotBreakIt) {
  const Folder folder;
  std::string digits;
  while (digits.size() < (1u << 20)) digits += "1234 ";
  std::string letters(1u << 20, 'Q');
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 7 % 256 == 10 ? 0 : i * 7 % 256);
  writeFile(folder.path() / "binary.txt", binary);
  const std::string input = "\n1\n" + digits + "\n\n1\n" + letters +
                            "\n\n1\n\xc3\xa9t\xc3\xa9 caf\xc3\xa9\n\n2\nbinary.txt\n\nexit\n";
  const ProgramRun run = runProgram(QB_PROGRAM_PATH, folder.path().string(), input);
  EXPECT_EQ(run.exitStatus, 0);
  // Each of the four runs ends and the menu comes back after it.
  size_t pauses = 0;
  for (size_t at = 0;
       (at = run.out.find("Press any key to return to the main menu.", at)) != std::string::npos;
       ++at) {
    ++pauses;
  }
  EXPECT_EQ(pauses, 4u);
  EXPECT_TRUE(afterBanner(run.out).ends_with("Enter your selection: \n"));
}

// Steps of an interactive session: each waits for the text and then types.
constexpr int kWait = 30000;
constexpr std::string_view kEndlessSearch = "QW ER TY UI OP AS DF GH JK ZX";

TEST(EndToEnd, ASentenceEncryptedByTheProgramIsCrackedByIt) {
  const Folder folder;
  Child child(QB_PROGRAM_PATH, folder.path().string());
  ASSERT_TRUE(child.readUntil("Press any key to procede to the main menu.", kWait));
  child.write("\n3\n");
  ASSERT_TRUE(child.readUntil("Enter a sentence to encrypt: \n", kWait));
  child.write("The only people who never fail are those who never try.\n");
  ASSERT_TRUE(child.readUntil("Press any key to return to the main menu.", kWait));
  const std::string& out = child.output();
  const std::string head = "\nEncrypted sentence: ";
  const size_t at = out.find(head);
  ASSERT_NE(at, std::string::npos);
  const std::string cipher =
      out.substr(at + head.size(), out.find('\n', at + 1) - at - head.size());
  EXPECT_EQ(cipher.size(), 55u);
  EXPECT_EQ(cipher.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_NE(cipher.find("THE"), 0u);  // no letter stands for itself
  EXPECT_NE(out.find("\nKey: ABCDEFGHIJKLMNOPQRSTUVWXYZ\n     "), std::string::npos);
  child.write("\n1\n" + cipher + "\n");
  ASSERT_TRUE(child.readUntil(" mili-seconds to crack the cryptogram.", kWait));
  EXPECT_NE(child.output().find("\nTHE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY.\n"),
            std::string::npos);
  child.write("\nexit\n");
  EXPECT_EQ(child.wait(kWait), 0);
}

TEST(EndToEnd, CtrlCStopsALongRunAndTheProgramGoesOn) {
  const Folder folder;
  Child child(QB_PROGRAM_PATH, folder.path().string());
  ASSERT_TRUE(child.readUntil("Press any key to procede to the main menu.", kWait));
  // Ten two-letter words of twenty letters have keys beyond counting.
  child.write("\n5\nset\n20\n\n1\n" + std::string(kEndlessSearch) + "\n");
  ASSERT_TRUE(child.readUntil("Cracking Cryptogram...", kWait));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  child.signal(SIGINT);
  ASSERT_TRUE(
      child.readUntil("Cracking Cryptogram...\nInterrupted.\n"
                      "Press any key to return to the main menu.",
                      kWait));
  child.write("\n5\n");
  ASSERT_TRUE(child.readUntil("The current setting for this option is: 20.0\n", kWait));
  child.write("back\nexit\n");
  EXPECT_EQ(child.wait(kWait), 0);
}

TEST(EndToEnd, CtrlCOutsideARunEndsTheProgram) {
  const Folder folder;
  Child child(QB_PROGRAM_PATH, folder.path().string());
  ASSERT_TRUE(child.readUntil("Press any key to procede to the main menu.", kWait));
  child.write("\n");
  ASSERT_TRUE(child.readUntil("Enter your selection: \n", kWait));
  child.signal(SIGINT);
  EXPECT_EQ(child.wait(kWait), 128 + SIGINT);
}

// In a real terminal Ctrl-C is echoed as ^C where the cursor stands, in the
// middle of the progress text. The line must still read cleanly.
struct TerminalInterrupt {
  std::string name;
  std::string waitFor;  // output to wait for before pressing Ctrl-C
};

class CtrlCOnATerminal : public ::testing::TestWithParam<TerminalInterrupt> {};

TEST_P(CtrlCOnATerminal, LeavesTheCrackingLineClean) {
  const Folder folder;
  Child child = Child::onTerminal(QB_PROGRAM_PATH, folder.path().string());
  ASSERT_TRUE(child.readUntil("Press any key to procede to the main menu.", kWait));
  child.write("\r1\r");
  ASSERT_TRUE(child.readUntil("Enter Cryptogram: ", kWait));
  child.write(std::string(kEndlessSearch) + "\r");
  ASSERT_TRUE(child.readUntil(GetParam().waitFor, kWait)) << child.output();
  child.write("\x03");  // the terminal's interrupt character
  ASSERT_TRUE(child.readUntil("Press any key to return to the main menu.", kWait))
      << child.output();
  const std::string screen = terminalScreen(child.output());
  EXPECT_NE(screen.find("\nParsing input...complete.\nCracking Cryptogram...\nInterrupted.\n"),
            std::string::npos)
      << screen;
  child.write("\rexit\r");
  EXPECT_EQ(child.wait(kWait), 0);
}

INSTANTIATE_TEST_SUITE_P(Interrupts, CtrlCOnATerminal,
                         ::testing::Values(TerminalInterrupt{"DuringTheProgress", " keys]"},
                                           TerminalInterrupt{"BeforeAnyProgress",
                                                             "Cracking Cryptogram..."}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qb::testing
