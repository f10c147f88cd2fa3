/*
 * Turns the events of a cracking run into the lines the user reads. A phase start prints its text
 * without a newline and the matching completion finishes that line, so the two must come in pairs.
 * Search progress is drawn on the same line in between, through the ProgressLine that was given
 * the phase's text.
 */
#include "console/report_printer.h"

namespace qb {

namespace {

std::string_view phaseText(Phase phase) {
  switch (phase) {
    case Phase::kParsing:
      return "Parsing input...";
    case Phase::kCracking:
      return "Cracking Cryptogram...";
    case Phase::kSorting:
      return "Sorting possibilities...";
  }
  return "";
}
}  // namespace

void ReportPrinter::phaseStarted(Phase phase) {
  out_ << phaseText(phase);
  progress_.begin(phaseText(phase));
  if (phase == Phase::kCracking) {
    // Progress is timed from the start of the search, so the start time and the throttle are reset
    // together.
    searchStart_ = now_();
    throttle_ = {};
  }
  // The line has no newline yet, and unflushed it could stay unseen until the phase ends.
  out_.flush();
}

void ReportPrinter::phaseCompleted(Phase /*phase*/) {
  // Any counts on the line must go before "complete." is added to it.
  if (progress_.shown()) progress_.clear();
  out_ << "complete.\n";
  progress_.begin("");
}

void ReportPrinter::noSolution() {
  out_ << "No solutions were found. Try increasing the allowed amount of unknown words\n";
}

void ReportPrinter::solutionCount(uint64_t count) {
  out_ << count
       << (count == 1 ? " possible solution was found.\n" : " possible solutions were found.\n");
  out_ << "Best solution(s):\n\n";
}

void ReportPrinter::bestSolution(std::string_view text) { out_ << text << '\n'; }

void ReportPrinter::bestSolutions(std::string_view lines, size_t /*textLength*/) {
  // Already lines: one write for the whole block.
  out_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
}

void ReportPrinter::finished(int64_t millis) {
  // 12345 prints as 12 second(s) and 345 mili-seconds.
  out_ << "\nIt took " << millis / 1000 << " second(s) and " << millis % 1000
       << " mili-seconds to crack the cryptogram.\n";
}

void ReportPrinter::interrupted() { stopped("Interrupted."); }

void ReportPrinter::stopped(std::string_view reason) {
  // On a terminal a ^C it echoed may stand at the cursor: redraw the line.
  if (showProgress_) progress_.clear();
  out_ << '\n' << reason << '\n';
}

void ReportPrinter::searchProgress(const SearchProgress& p) {
  if (!showProgress_) return;
  // The clock is read only when progress is on.
  if (!throttle_.due(now_() - searchStart_)) return;
  std::string text = " [";
  text += std::to_string(p.firstDone) + " of " + std::to_string(p.firstTotal) +
          " first-word candidates, " + std::to_string(p.keysFound) + " keys]";
  progress_.show(text);
}

}  // namespace qb
