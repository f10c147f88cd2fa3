// Jobs run on several threads, their results handed on in the order the
// jobs were given.
//
// A job runs on one of the worker threads and returns its delivery, which
// is called in turn: the delivery of a job runs once every earlier job's has
// run, at once, on the thread that finished last of them. So output that
// only deliveries write comes out in input order, each result as soon as it
// can. A delivery that returns false stops the run: later deliveries are
// dropped, jobs not yet started are not run, and add() takes no more.
//
// At most `workers` jobs run at once, and at most `window` jobs are given
// and not yet delivered (add() waits for room), which bounds what a slow job
// holds up behind it.
//
// The worker threads block SIGINT and SIGTERM, so that those signals reach
// the thread that gives the jobs (whose blocking reads they can end).
#ifndef QB_CLI_ORDERED_JOBS_H_
#define QB_CLI_ORDERED_JOBS_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace qb {

class OrderedJobs {
 public:
  using Delivery = std::function<bool()>;
  using Job = std::function<Delivery()>;

  // REQUIRES: workers >= 1 and window >= workers.
  OrderedJobs(size_t workers, size_t window);
  // Waits for the jobs that run; drops the rest.
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Gives the next job, which must not throw; waits while the window is
  // full. False (and the job
  // is not taken) once the run has stopped.
  bool add(Job job);
  // Waits until every job given has been delivered or the run has stopped.
  void finish();
  // The number of the job whose delivery is next (jobs count from 0): the
  // one every later result waits for. Any thread may ask.
  [[nodiscard]] size_t next() const;

 private:
  struct Slot {
    Job job;
    Delivery delivery;
    bool done = false;
  };

  void work();
  // Runs the deliveries that are due; gives mutex_ back while one runs.
  void deliver() REQUIRES(mutex_);

  const size_t window_;
  mutable Mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot> slots_ GUARDED_BY(mutex_);  // from job `first_` on, not yet delivered
  size_t first_ GUARDED_BY(mutex_) = 0;        // the job whose delivery is next
  size_t started_ GUARDED_BY(mutex_) = 0;      // jobs taken by workers
  size_t running_ GUARDED_BY(mutex_) = 0;      // jobs that workers run now
  bool delivering_ GUARDED_BY(mutex_) = false;
  bool stopped_ GUARDED_BY(mutex_) = false;
  bool closing_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> workers_;
};

}  // namespace qb

#endif  // QB_CLI_ORDERED_JOBS_H_
