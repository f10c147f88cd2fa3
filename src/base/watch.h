// A stopwatch: elapsed milliseconds summed over start-stop segments.
//
// Watch times a cracking run; Timer is a second stopwatch that behaves the
// same in every respect. The clock is injectable so that tests can drive it.
#ifndef QB_BASE_WATCH_H_
#define QB_BASE_WATCH_H_

#include <cstdint>
#include <functional>

namespace qb {

// Milliseconds from a fixed point of a clock that never runs backwards.
int64_t monotonicMillis();

template <typename Tag>
class BasicWatch {
 public:
  using Clock = std::function<int64_t()>;

  BasicWatch() : BasicWatch(monotonicMillis) {}
  explicit BasicWatch(Clock clock) : clock_(std::move(clock)) {}

  // Ends the running segment and banks its time; nothing when stopped.
  void stop() {
    if (!isCounting_) return;
    isCounting_ = false;
    totalTime_ += clock_() - startTime_;
  }
  // Starts a segment; nothing when already running.
  void start() {
    if (isCounting_) return;
    isCounting_ = true;
    startTime_ = clock_();
  }
  // Stops the watch and drops the banked time.
  void reset() {
    isCounting_ = false;
    totalTime_ = 0;
  }
  // The time so far; a running watch banks it and goes on running.
  int64_t getTime() {
    if (isCounting_) {
      const int64_t now = clock_();
      totalTime_ += now - startTime_;
      startTime_ = now;
    }
    return totalTime_;
  }
  [[nodiscard]] bool isCounting() const { return isCounting_; }

 private:
  Clock clock_;
  bool isCounting_ = false;
  int64_t startTime_ = 0;
  int64_t totalTime_ = 0;
};

using Watch = BasicWatch<struct WatchTag>;
using Timer = BasicWatch<struct TimerTag>;

}  // namespace qb

#endif  // QB_BASE_WATCH_H_
