// A line of progress on a terminal, redrawn in place.
#ifndef QB_TERMINAL_PROGRESS_LINE_H_
#define QB_TERMINAL_PROGRESS_LINE_H_

#include <ostream>
#include <string>
#include <string_view>

namespace qb {

// The line the cursor stands on, on a terminal. Progress is shown after the
// text the line began with; every change redraws the whole line (carriage
// return, the text, clear to the end), so whatever the terminal itself put
// there meanwhile, such as the ^C it echoes, is wiped too.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& out) : out_(out) {}
  // The text now standing at the start of the line.
  void begin(std::string_view text) { start_ = text; }
  void show(std::string_view progress);
  // Redraws the line with its starting text alone.
  void clear();
  [[nodiscard]] bool shown() const { return shown_; }

 private:
  std::ostream& out_;
  std::string start_;
  bool shown_ = false;
};

}  // namespace qb

#endif  // QB_TERMINAL_PROGRESS_LINE_H_
