// End-to-end: the console under `make run`, on a terminal, as a user starts
// it. Ctrl-C reaches the program alone, as when it runs by itself: it stops
// a search and the program goes on, and make, which never sees it, neither
// reports an interrupt nor fails because of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/process.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

constexpr int kWait = 30000;
// Ten two-letter words have keys beyond counting: a search that runs until
// it is stopped.
const std::string kEndlessSearch = "QW ER TY UI OP AS DF GH JK ZX";

TEST(MakeRun, CtrlCReachesTheProgramAloneAndMakeEndsQuietly) {
  const std::filesystem::path source = QB_SOURCE_DIR;
  // The recipe of `run` alone, with the program of this build; `build` is
  // this build's to make.
  const std::string build =
      std::filesystem::relative(std::filesystem::path(QB_PROGRAM_PATH).parent_path(), source)
          .string();
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/make")) << "the test needs make";
  Child child = Child::onTerminal("/usr/bin/make", source.string(),
                                  {"-s", "-o", "build", "run", "BUILD=" + build});
  ASSERT_TRUE(child.readUntil("Press any key to procede to the main menu.", kWait))
      << child.output();
  child.write("\r1\r");
  ASSERT_TRUE(child.readUntil("Enter Cryptogram: ", kWait));
  child.write(kEndlessSearch + "\r");
  ASSERT_TRUE(child.readUntil(" keys]", kWait)) << child.output();
  child.write("\x03");  // the terminal's interrupt character, during the search
  ASSERT_TRUE(child.readUntil("Press any key to return to the main menu.", kWait))
      << child.output();
  child.write("\r");
  ASSERT_TRUE(child.readUntil("Enter your selection: ", kWait));
  // At the menu Ctrl-C ends the program, as it does run alone; make ends
  // with it, quietly.
  child.write("\x03");
  EXPECT_EQ(child.wait(kWait), 0) << child.output();
  const std::string screen = terminalScreen(child.output());
  EXPECT_NE(screen.find("\nCracking Cryptogram...\nInterrupted.\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("make:"), std::string::npos) << screen;
}

}  // namespace
}  // namespace qb::testing
