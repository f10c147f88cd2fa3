// Stops a solve's searches on time: a thread of its own raises a search's
// stop flag once the deadline has passed or a cancel flag is raised, since
// the searching thread may be waiting on its helper and must still be
// stopped. A solve runs several searches in turn, each with its own flag,
// so the flag to raise can be changed between them.
#ifndef QB_RANKING_STOPPER_H_
#define QB_RANKING_STOPPER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "base/mutex.h"

namespace qb {

class Stopper {
 public:
  using Clock = std::chrono::steady_clock;

  // `cancel` may be null; it must outlive the stopper.
  Stopper(const std::atomic<bool>* cancel, Clock::time_point deadline);
  ~Stopper();
  Stopper(const Stopper&) = delete;
  Stopper& operator=(const Stopper&) = delete;

  // From now on `flag` (nothing, when null) is the flag raised; it is raised
  // at once if the time is already up. REQUIRES: a flag given stays alive
  // until another is given or the stopper is gone.
  void target(std::atomic<bool>* flag) EXCLUDES(mutex_);

  // Whether the deadline has passed or the cancel flag was raised.
  [[nodiscard]] bool fired() EXCLUDES(mutex_);

  // Makes `flag` the target for as long as it lives.
  class Target {
   public:
    Target(Stopper& stopper, std::atomic<bool>* flag) : stopper_(stopper) { stopper_.target(flag); }
    ~Target() { stopper_.target(nullptr); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

   private:
    Stopper& stopper_;
  };

 private:
  void watch() EXCLUDES(mutex_);

  const std::atomic<bool>* cancel_;
  const Clock::time_point deadline_;
  Mutex mutex_;
  std::condition_variable changed_;
  bool finished_ GUARDED_BY(mutex_) = false;
  bool fired_ GUARDED_BY(mutex_) = false;
  std::atomic<bool>* target_ GUARDED_BY(mutex_) = nullptr;
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace qb

#endif  // QB_RANKING_STOPPER_H_
