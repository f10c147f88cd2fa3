// Prints a cracking run's report as the user sees it, and on a terminal the
// progress of a long search.
#ifndef QB_CONSOLE_REPORT_PRINTER_H_
#define QB_CONSOLE_REPORT_PRINTER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "solver/cracking_run.h"

namespace qb {

// A line of progress after the text on a terminal: each update replaces the
// previous one, and erase() leaves the screen as it was before the first.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& out) : out_(out) {}
  void show(std::string_view text);
  void erase();

 private:
  std::ostream& out_;
  size_t shown_ = 0;
};

class ReportPrinter : public CrackListener {
 public:
  using Clock = std::chrono::steady_clock;

  // With showProgress, a search that runs for more than half a second shows
  // its progress, at most ten times a second.
  ReportPrinter(std::ostream& out, bool showProgress,
                std::function<Clock::time_point()> now = &Clock::now)
      : out_(out), showProgress_(showProgress), progress_(out), now_(std::move(now)) {}

  void phaseStarted(Phase phase) override;
  void phaseCompleted(Phase phase) override;
  void noSolution() override;
  void solutionCount(uint64_t count) override;
  void bestSolution(std::string_view text) override;
  void bestSolutions(std::string_view lines, size_t textLength) override;
  void finished(int64_t millis) override;
  void interrupted() override;
  void searchProgress(const SearchProgress& progress) override;

 private:
  std::ostream& out_;
  const bool showProgress_;
  ProgressLine progress_;
  std::function<Clock::time_point()> now_;
  Clock::time_point searchStart_;
  Clock::time_point lastUpdate_;
};

}  // namespace qb

#endif  // QB_CONSOLE_REPORT_PRINTER_H_
