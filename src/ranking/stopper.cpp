#include "ranking/stopper.h"

#include <algorithm>

namespace qb {

Stopper::Stopper(const std::atomic<bool>* cancel, Clock::time_point deadline)
    : cancel_(cancel), deadline_(deadline), thread_([this] { watch(); }) {}

Stopper::~Stopper() {
  {
    MutexLock lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Stopper::target(std::atomic<bool>* flag) {
  MutexLock lock(mutex_);
  target_ = flag;
  if (fired_ && flag) *flag = true;
}

bool Stopper::fired() {
  MutexLock lock(mutex_);
  return fired_;
}

void Stopper::watch() {
  MutexLock lock(mutex_);
  while (!finished_) {
    if (Clock::now() >= deadline_ || (cancel_ && cancel_->load(std::memory_order_relaxed))) {
      fired_ = true;
      if (target_) *target_ = true;
      return;
    }
    if (!cancel_) {
      // Only the deadline or the end can come: a wait for either.
      if (deadline_ == Clock::time_point::max()) {
        lock.wait(changed_);
      } else {
        lock.waitUntil(changed_, deadline_);
      }
      continue;
    }
    // The cancel flag is raised by a signal handler or a plain store, and
    // neither can wake a wait: it is looked at this often.
    lock.waitUntil(changed_, std::min(deadline_, Clock::now() + std::chrono::milliseconds(10)));
  }
}

}  // namespace qb
