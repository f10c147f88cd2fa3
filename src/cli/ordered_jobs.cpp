#include "cli/ordered_jobs.h"

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace qb {

OrderedJobs::OrderedJobs(size_t workers, size_t window) : window_(window) {
  // A new thread starts with its creator's signal mask.
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  try {
    for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    {
      MutexLock lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

OrderedJobs::~OrderedJobs() {
  {
    MutexLock lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool OrderedJobs::add(Job job) {
  MutexLock lock(mutex_);
  lock.wait(changed_, [&]() REQUIRES(mutex_) { return stopped_ || slots_.size() < window_; });
  if (stopped_) return false;
  slots_.push_back({std::move(job), nullptr, false});
  changed_.notify_all();
  return true;
}

void OrderedJobs::finish() {
  MutexLock lock(mutex_);
  lock.wait(changed_, [&]() REQUIRES(mutex_) {
    return (slots_.empty() && !delivering_) || (stopped_ && running_ == 0 && !delivering_);
  });
}

size_t OrderedJobs::next() const {
  MutexLock lock(mutex_);
  return first_;
}

void OrderedJobs::work() {
  MutexLock lock(mutex_);
  for (;;) {
    lock.wait(changed_, [&]() REQUIRES(mutex_) {
      return closing_ || (!stopped_ && started_ < first_ + slots_.size());
    });
    if (closing_) return;
    const size_t number = started_++;
    Job job = std::move(slots_[number - first_].job);
    ++running_;
    lock.unlock();
    Delivery delivery = job();
    job = nullptr;
    lock.lock();
    if (!stopped_) {
      Slot& slot = slots_[number - first_];
      slot.delivery = std::move(delivery);
      slot.done = true;
      --running_;
      deliver();
    } else {
      // Dropped, before finish() can return: it may hold what the caller
      // is about to let go.
      lock.unlock();
      delivery = nullptr;
      lock.lock();
      --running_;
    }
    changed_.notify_all();
  }
}

void OrderedJobs::deliver() {
  // One thread delivers at a time; one that finds another at it leaves its
  // result to that one, which looks again after each delivery.
  if (delivering_) return;
  delivering_ = true;
  while (!stopped_ && !slots_.empty() && slots_.front().done) {
    Delivery delivery = std::move(slots_.front().delivery);
    bool goOn;
    {
      const MutexUnlock unlocked(mutex_);
      goOn = delivery();
      delivery = nullptr;
    }
    slots_.pop_front();
    ++first_;
    if (!goOn) stopped_ = true;
    changed_.notify_all();
  }
  delivering_ = false;
}

}  // namespace qb
