/*
 * Redraws the cursor's line in place, flushing each time because no newline follows to push the
 * text out.
 */
#include "terminal/progress_line.h"

namespace qb {

namespace {
constexpr std::string_view kClearToEnd = "\x1b[K";
}  // namespace

void ProgressLine::show(std::string_view progress) {
  out_ << '\r' << start_ << progress << kClearToEnd;
  out_.flush();
  shown_ = true;
}

void ProgressLine::clear() {
  out_ << '\r' << start_ << kClearToEnd;
  out_.flush();
  shown_ = false;
}

}  // namespace qb
