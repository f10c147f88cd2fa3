// End-to-end: the real program, started in a folder of its own with a
// scripted standard input, and its whole output compared with the expected
// transcript. Each case is a pair of files in tests/e2e: NAME.in, the input,
// and NAME.out, the output, with the numbers of time lines written <time>.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/line_reader.h"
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
class Folder : public TempFolder {
 public:
  Folder() {
    write("cryptogram.txt",
          "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.\r\nXYZ QRS\r\n");
    write("empty.txt", "");
    write("blank-first-line.txt", "\nABC\n");
    fs::create_directories(path() / "folder");
  }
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
  digits.resize(1u << 20);  // the longest line taken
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

// No line, file or cryptogram may exhaust memory: an over-long one gets one
// error line, the session goes on, and the setting stays as it was.
constexpr long kBoundedMemoryKb = 200 * 1024;
const std::string kTooLong = "Error: the line is too long (more than 1048576 characters).";

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// A file of `size` zero bytes that takes no room on disk.
void makeSparseFile(const fs::path& path, uintmax_t size) {
  std::ofstream(path, std::ios::binary).flush();
  fs::resize_file(path, size);
}

TEST(BoundedInput, OverLongLinesAndFilesGiveOneErrorEachAndKeepTheSetting) {
  const Folder folder;
  makeSparseFile(folder.path() / "one-gigabyte-line.txt", uintmax_t{1} << 30);
  std::string binary(3u << 20, '\0');
  for (size_t i = 0; i < binary.size(); ++i) {
    const char c = static_cast<char>(i * 131 % 251);
    binary[i] = c == '\r' || c == '\n' ? 'x' : c;
  }
  writeFile(folder.path() / "binary.bin", binary);
  std::string longWords;
  while (longWords.size() <= (2u << 20)) longWords += "AB CD ";
  const std::string input = "\n5\nset\n30\n\n" +  // the setting to keep
                            longWords + "\n" +    // as a menu selection
                            "1\n" + longWords + "\n\n" + "2\n/dev/zero\n\n" +
                            "2\none-gigabyte-line.txt\n\n" + "2\nbinary.bin\n\n" + "2\n" +
                            std::string(2u << 20, 'p') + "\n\n" + "3\n" + longWords + "\n\n" +
                            "5\n" + longWords + "\nset\n" + longWords + "\n\n" + "5\nback\nexit\n";
  const ProgramRun run = runProgram(QB_PROGRAM_PATH, folder.path().string(), input);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(count(run.out, kTooLong + "\n"), 9u);
  EXPECT_NE(run.out.find(kTooLong + "\n\nEnter your selection: \n"), std::string::npos);
  EXPECT_NE(run.out.find("Enter Cryptogram: \n" + kTooLong +
                         "\nPress any key to return to the main menu."),
            std::string::npos);
  EXPECT_NE(run.out.find("Enter a valid command: \n"), std::string::npos);
  const std::string setting = "The current setting for this option is: ";
  const size_t last = run.out.rfind(setting);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(run.out.substr(last + setting.size(), 5), "30.0\n");
  EXPECT_LT(run.peakMemoryKb, kBoundedMemoryKb);
}

TEST(BoundedInput, AThreeHundredMegabyteLineOnStandardInputEndsCleanly) {
  const Folder folder;
  // At the first pause, and at the cryptogram prompt.
  const fs::path atPause = folder.path() / "at-pause.in";
  makeSparseFile(atPause, uintmax_t{300} << 20);
  const fs::path atPrompt = folder.path() / "at-prompt.in";
  {
    std::ofstream out(atPrompt, std::ios::binary);
    out << "\n1\n";
    out.seekp((std::streamoff{300} << 20) + 3);
    out << "\n\nexit\n";
  }
  const ProgramRun pause = runProgramOnFile(QB_PROGRAM_PATH, folder.path().string(), atPause);
  EXPECT_EQ(pause.exitStatus, 0);
  // The pause takes the line, whatever it holds; then the input ends.
  EXPECT_TRUE(pause.out.ends_with("Enter your selection: \n"));
  EXPECT_LT(pause.peakMemoryKb, kBoundedMemoryKb);
  const ProgramRun prompt = runProgramOnFile(QB_PROGRAM_PATH, folder.path().string(), atPrompt);
  EXPECT_EQ(prompt.exitStatus, 0);
  EXPECT_NE(prompt.out.find("Enter Cryptogram: \n" + kTooLong + "\n"), std::string::npos);
  EXPECT_TRUE(prompt.out.ends_with("Enter your selection: \n"));
  EXPECT_LT(prompt.peakMemoryKb, kBoundedMemoryKb);
}

// AddressSanitizer reserves far more address space than any limit leaves,
// so this runs in the plain build only.
#ifndef QB_SANITIZED
// The address space the program holds once it waits at its banner.
long addressSpaceAtStartKb(const Folder& folder) {
  Child child(QB_PROGRAM_PATH, folder.path().string());
  EXPECT_TRUE(child.readUntil("Press any key to procede to the main menu.", 30000));
  std::ifstream status("/proc/" + std::to_string(child.pid()) + "/status");
  long kb = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) kb = std::stol(line.substr(7));
  }
  EXPECT_GT(kb, 0);
  child.closeInput();
  child.wait(30000);
  return kb;
}

TEST(BoundedInput, ARunThatRunsOutOfMemoryReturnsToTheMenuWithTheSettingKept) {
  const Folder folder;
  std::string shortWords;
  while (shortWords.size() < kLineLimit - 6) shortWords += "AB CD ";
  const std::string input = "\n5\nset\n30\n\n1\n" + shortWords +
                            "\n\n1\nCUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.\n\n"
                            "5\nback\nexit\n";
  // The limit leaves the run the same room above what the program holds at
  // start, whatever the shared libraries it maps take.
  const ProgramRun run = runProgram(QB_PROGRAM_PATH, folder.path().string(), input,
                                    addressSpaceAtStartKb(folder) + 76 * 1024);  // ulimit -v
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("Cracking Cryptogram...\n"
                         "Error: there is not enough memory for this cryptogram.\n"
                         "Press any key to return to the main menu."),
            std::string::npos);
  // The session lives on: the next cryptogram is solved, the setting kept.
  EXPECT_NE(run.out.find("\nTHE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY.\n"),
            std::string::npos);
  EXPECT_NE(run.out.rfind("The current setting for this option is: 30.0\n"), std::string::npos);
}
#endif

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
  // The line comes once Ctrl-C is caught: the search is under way.
  ASSERT_TRUE(child.readUntil("Cracking Cryptogram...", kWait));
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

TEST(EndToEnd, CtrlCEndsTheWaitForAFileThatBlocks) {
  const Folder folder;
  ASSERT_EQ(mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  Child child(QB_PROGRAM_PATH, folder.path().string());
  ASSERT_TRUE(child.readUntil("Press any key to procede to the main menu.", kWait));
  child.write("\n2\npipe\n");
  ASSERT_TRUE(child.readUntil("Enter the file path: \n", kWait));
  ASSERT_TRUE(child.waitUntilBlockedIn(SYS_openat, kWait));  // waiting for a writer
  child.signal(SIGINT);
  ASSERT_TRUE(child.readUntil("\nInterrupted.\nPress any key to return to the main menu.", kWait))
      << child.output();
  child.write("\nexit\n");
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
