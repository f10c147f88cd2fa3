/*
 * Runs a thread that polls a deadline and a cancel flag, and keeps the outcome and the flag to
 * raise under one mutex, so a target set before or after the firing is raised either way.
 */
#include "rank/stopper.h"

#include <algorithm>

namespace qb {

Stopper::Stopper(const std::atomic<bool>* cancel, Clock::time_point deadline)
    : cancel_(cancel), deadline_(deadline), thread_([this] { watch(); }) {}

Stopper::~Stopper() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Stopper::target(std::atomic<bool>* flag) {
  std::lock_guard lock(mutex_);
  target_ = flag;
  if (fired_ && flag) *flag = true;
}

bool Stopper::fired() {
  std::lock_guard lock(mutex_);
  return fired_;
}

void Stopper::watch() {
  std::unique_lock lock(mutex_);
  while (!finished_) {
    if (Clock::now() >= deadline_ || (cancel_ && cancel_->load(std::memory_order_relaxed))) {
      fired_ = true;
      if (target_) *target_ = true;
      // The thread ends here; fired_ stays set, which lets target() raise later flags itself.
      return;
    }
    // Often enough to notice a cancel flag that nothing signals.
    changed_.wait_until(lock, std::min(deadline_, Clock::now() + std::chrono::milliseconds(10)));
  }
}

}  // namespace qb
