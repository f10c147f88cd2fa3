// How often a long search shows its progress on a terminal: not in its first
// half second (most searches are over by then, and a flash of progress would
// only flicker), then at most ten times a second.
#ifndef QB_TERMINAL_PROGRESS_THROTTLE_H_
#define QB_TERMINAL_PROGRESS_THROTTLE_H_

#include <chrono>

namespace qb {

class ProgressThrottle {
 public:
  // Whether progress is to be shown now, `elapsed` after the search began;
  // when it is, the time is noted. REQUIRES: elapsed does not decrease.
  [[nodiscard]] bool due(std::chrono::nanoseconds elapsed) {
    if (elapsed < kQuiet || elapsed - shownAt_ < kEvery) return false;
    shownAt_ = elapsed;
    return true;
  }

 private:
  static constexpr std::chrono::milliseconds kQuiet{500};
  static constexpr std::chrono::milliseconds kEvery{100};
  std::chrono::nanoseconds shownAt_{0};
};

}  // namespace qb

#endif  // QB_TERMINAL_PROGRESS_THROTTLE_H_
