#include <gtest/gtest.h>

#include <sstream>

#include "console/report_printer.h"

namespace qb {
namespace {

// What a terminal shows for the bytes written: a backspace moves the cursor
// left, and characters overwrite what stands there.
std::string screen(const std::string& written) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : written) {
    std::string& line = lines.back();
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();  // blanks left by erasing
    text += line + (i + 1 < lines.size() ? "\n" : "");
  }
  return text;
}

TEST(ProgressLine, ErasingLeavesTheScreenAsBefore) {
  std::ostringstream out;
  ProgressLine progress(out);
  out << "Cracking Cryptogram...";
  progress.show(" [1 of 400]");
  progress.show(" [12 of 400, 3 keys]");
  progress.show(" [13 of 400]");
  progress.erase();
  out << "complete.\n";
  EXPECT_NE(out.str().find('\b'), std::string::npos);
  EXPECT_EQ(screen(out.str()), "Cracking Cryptogram...complete.\n");
}

struct FakeClock {
  ReportPrinter::Clock::time_point now{};
  void advance(int millis) { now += std::chrono::milliseconds(millis); }
};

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
  EXPECT_EQ(screen(out.str()), "Cracking Cryptogram...complete.\n");
}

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

TEST(ReportPrinter, InterruptionErasesTheProgressFirst) {
  FakeClock clock;
  std::ostringstream out;
  ReportPrinter printer(out, true, [&clock] { return clock.now; });
  printer.phaseStarted(Phase::kCracking);
  clock.advance(700);
  printer.searchProgress(SearchProgress{3, 10, 7});
  printer.interrupted();
  EXPECT_EQ(screen(out.str()), "Cracking Cryptogram...\nInterrupted.\n");
}

}  // namespace
}  // namespace qb
