/*
 * Checks what ProgressLine and ReportPrinter write, on a terminal and off it. Comparisons of
 * out.str() look at the raw bytes, while terminalScreen gives what remains visible after
 * redrawing. A "^C" put straight into the stream stands for the terminal's echo, which the
 * printing code does not know about. Tests that depend on timing pass in a clock moved by hand, so
 * they need no sleeping.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "console/report_printer.h"
#include "tests/test_support.h"

namespace qb {
namespace {

using testing::terminalScreen;

// The second tail is shorter than the first and follows an echo, so leftovers of either would show
// on the screen.
TEST(ProgressLine, RedrawsTheWholeLineAtEveryChange) {
  std::ostringstream out;
  ProgressLine progress(out);
  out << "Cracking Cryptogram...";
  progress.begin("Cracking Cryptogram...");
  progress.show(" [12 of 400 first-word candidates, 3 keys]");
  out << "^C";  // what the terminal echoes for an interrupt
  progress.show(" [13 of 400]");
  EXPECT_EQ(terminalScreen(out.str()), "Cracking Cryptogram... [13 of 400]");
  out << "^C";
  progress.clear();
  // Erasing by backspaces would depend on a count of characters written, which the two echoed ones
  // would throw off.
  EXPECT_EQ(out.str().find('\b'), std::string::npos);
  EXPECT_EQ(terminalScreen(out.str()), "Cracking Cryptogram...");
}

// Time stands still until advance is called. The printers' lambdas capture the clock by reference
// and so see each step.
struct FakeClock {
  ReportPrinter::Clock::time_point now{};
  void advance(int millis) { now += std::chrono::milliseconds(millis); }
};

// Traced in time from the phase's start: at 400 ms nothing is drawn, at 600 ms the progress
// appears, and at 650 ms a changed count is held back because the last drawing is only 50 ms old.
TEST(ReportPrinter, ShowsProgressOnlyAfterHalfASecondAndErasesIt) {
  FakeClock clock;
  std::ostringstream out;
  ReportPrinter printer(out, true, [&clock] { return clock.now; });
  printer.phaseStarted(Phase::kCracking);
  SearchProgress p{1, 10, 0};
  printer.searchProgress(p);
  clock.advance(400);
  printer.searchProgress(p);
  EXPECT_EQ(out.str(), "Cracking Cryptogram...");  // nothing yet
  clock.advance(200);
  p.firstDone = 5;
  printer.searchProgress(p);
  const std::string shown = out.str();
  EXPECT_NE(shown.find("5 of 10"), std::string::npos) << shown;
  clock.advance(50);  // too soon for another update
  p.firstDone = 6;
  printer.searchProgress(p);
  EXPECT_EQ(out.str(), shown);
  printer.phaseCompleted(Phase::kCracking);
  EXPECT_EQ(terminalScreen(out.str()), "Cracking Cryptogram...complete.\n");
}

// Five seconds would be long enough for progress on a terminal, so its absence here comes from the
// false flag.
TEST(ReportPrinter, WritesNoProgressWhenNotOnATerminal) {
  FakeClock clock;
  std::ostringstream out;
  ReportPrinter printer(out, false, [&clock] { return clock.now; });
  printer.phaseStarted(Phase::kCracking);
  clock.advance(5000);
  printer.searchProgress(SearchProgress{3, 10, 7});
  printer.phaseCompleted(Phase::kCracking);
  EXPECT_EQ(out.str(), "Cracking Cryptogram...complete.\n");
}

TEST(ReportPrinter, InterruptionRedrawsTheLineOnATerminal) {
  FakeClock clock;
  std::ostringstream out;
  ReportPrinter printer(out, true, [&clock] { return clock.now; });
  printer.phaseStarted(Phase::kCracking);
  clock.advance(700);
  printer.searchProgress(SearchProgress{3, 10, 7});
  out << "^C";
  printer.interrupted();
  EXPECT_EQ(terminalScreen(out.str()), "Cracking Cryptogram...\nInterrupted.\n");
}

// No progress was ever drawn, so wiping the echo cannot depend on an earlier drawing. The
// completed parsing line above must stay.
TEST(ReportPrinter, InterruptionBeforeAnyProgressStillWipesTheEcho) {
  std::ostringstream out;
  ReportPrinter printer(out, true);
  printer.phaseStarted(Phase::kParsing);
  printer.phaseCompleted(Phase::kParsing);
  printer.phaseStarted(Phase::kCracking);
  out << "^C";
  printer.interrupted();
  EXPECT_EQ(terminalScreen(out.str()),
            "Parsing input...complete.\nCracking Cryptogram...\nInterrupted.\n");
}

// No phase is open here, so there is no phase text to redraw; the echo must go and the printed
// solution must survive.
TEST(ReportPrinter, InterruptionWhilePrintingSolutionsWipesTheEcho) {
  std::ostringstream out;
  ReportPrinter printer(out, true);
  printer.solutionCount(2);
  printer.bestSolution("THE DOG");
  out << "^C";
  printer.interrupted();
  EXPECT_EQ(terminalScreen(out.str()),
            "2 possible solutions were found.\nBest solution(s):\n\nTHE DOG\n\nInterrupted.\n");
}

// Raw bytes are compared, so any control sequence in redirected output would fail the test.
TEST(ReportPrinter, InterruptionWritesPlainBytesWhenNotOnATerminal) {
  std::ostringstream out;
  ReportPrinter printer(out, false);
  printer.phaseStarted(Phase::kCracking);
  printer.interrupted();
  EXPECT_EQ(out.str(), "Cracking Cryptogram...\nInterrupted.\n");
}

}  // namespace
}  // namespace qb
