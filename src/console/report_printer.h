// Prints a cracking run's report as the user sees it, and on a terminal the
// progress of a long search: the sink of the console's solves
// (SolveOrder::kReport).
#ifndef QB_CONSOLE_REPORT_PRINTER_H_
#define QB_CONSOLE_REPORT_PRINTER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "pipeline/solve_pipeline.h"
#include "terminal/progress_line.h"
#include "terminal/progress_throttle.h"

namespace qb {

class ReportPrinter : public SolveSink {
 public:
  using Clock = std::chrono::steady_clock;

  // With showProgress, a long search shows its progress (as often as
  // ProgressThrottle lets it).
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
  // The run ended early for the reason given; nothing follows.
  void stopped(std::string_view reason);
  void searchProgress(const SearchProgress& progress) override;

 private:
  std::ostream& out_;
  const bool showProgress_;
  ProgressLine progress_;
  std::function<Clock::time_point()> now_;
  Clock::time_point searchStart_;
  ProgressThrottle throttle_;
};

}  // namespace qb

#endif  // QB_CONSOLE_REPORT_PRINTER_H_
