#include "console/report_printer.h"

namespace qb {

void ProgressLine::show(std::string_view text) {
  erase();
  out_ << text;
  out_.flush();
  shown_ = text.size();
}

void ProgressLine::erase() {
  if (shown_ == 0) return;
  // Back over the text, blank it, and back again.
  const std::string back(shown_, '\b');
  out_ << back << std::string(shown_, ' ') << back;
  out_.flush();
  shown_ = 0;
}

void ReportPrinter::phaseStarted(Phase phase) {
  switch (phase) {
    case Phase::kParsing:
      out_ << "Parsing input...";
      break;
    case Phase::kCracking:
      out_ << "Cracking Cryptogram...";
      searchStart_ = lastUpdate_ = now_();
      break;
    case Phase::kSorting:
      out_ << "Sorting possibilities...";
      break;
  }
  out_.flush();
}

void ReportPrinter::phaseCompleted(Phase phase) {
  if (phase == Phase::kCracking) progress_.erase();
  out_ << "complete.\n";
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
  out_ << "\nIt took " << millis / 1000 << " second(s) and " << millis % 1000
       << " mili-seconds to crack the cryptogram.\n";
}

void ReportPrinter::interrupted() {
  progress_.erase();
  out_ << "\nInterrupted.\n";
}

void ReportPrinter::searchProgress(const SearchProgress& p) {
  if (!showProgress_) return;
  const Clock::time_point now = now_();
  using std::chrono::milliseconds;
  if (now - searchStart_ < milliseconds(500) || now - lastUpdate_ < milliseconds(100)) return;
  lastUpdate_ = now;
  std::string text = " [";
  text += std::to_string(p.firstDone) + " of " + std::to_string(p.firstTotal) +
          " first-word candidates, " + std::to_string(p.keysFound) + " keys]";
  progress_.show(text);
}

}  // namespace qb
