// One search on a thread of its own, so that the thread answering its
// request stays free to watch the client and to stream progress.
//
// The job holds its search slot until the search ends; cancelling the slot
// (the client gone, the server stopping) stops the search soon after, and
// so does giving way to other searches, which the result then names as the
// reason it is incomplete. When asked, it keeps a snapshot of the search so
// far now and then: the keys, the time and the likeliest decodings yet.
// Once the search has ended the job calls `ended`, on the searching thread.
#ifndef QB_SERVER_SEARCH_JOB_H_
#define QB_SERVER_SEARCH_JOB_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/mutex.h"
#include "base/thread_annotations.h"
#include "pipeline/solve.h"
#include "pipeline/solve_pipeline.h"
#include "server/requests.h"
#include "server/search_slots.h"

namespace qb {

class SearchJob {
 public:
  // Runs one search into the sink; may throw std::bad_alloc.
  using SolveFunction = std::function<void(const SolveRequest& request, SolveSink& sink)>;

  struct Snapshot {
    // The likeliest so far, marked incomplete; the keys as last counted, the
    // time up to now.
    SolveResult sofar;
    uint64_t number = 0;  // snapshots taken before and with this one; 0: none yet
  };

  // Starts the search at once, with the slot's cancel flag; with
  // snapshotEvery, takes a snapshot that often. REQUIRES: slot is not null;
  // `ended` neither throws nor drops the last owner of the job.
  SearchJob(SolveRequest request, std::unique_ptr<SearchSlots::Slot> slot, SolveFunction solve,
            std::optional<std::chrono::milliseconds> snapshotEvery,
            std::function<void()> ended = {});
  // Cancels the search if it still runs, and waits for it.
  ~SearchJob();
  SearchJob(const SearchJob&) = delete;
  SearchJob& operator=(const SearchJob&) = delete;

  void cancel() EXCLUDES(mutex_);
  // Stops the search early for others: its result, the likeliest so far,
  // is incomplete for `reason`.
  void giveWay(std::string reason) EXCLUDES(mutex_);

  // Waits until the search has ended or a snapshot newer than `seen` is
  // there, but no longer than `timeout`. Returns whether the search has
  // ended.
  bool wait(uint64_t seen, std::chrono::milliseconds timeout) EXCLUDES(mutex_);
  [[nodiscard]] Snapshot snapshot() const EXCLUDES(mutex_);

  [[nodiscard]] const std::string& cryptogram() const { return request_.cryptogram; }
  // Once the search has ended: its result, or why it failed (then the
  // result is empty). Read without the lock: once the end is known
  // (wait(), `ended`), nothing writes them again.
  [[nodiscard]] const SolveResult& result() const NO_THREAD_SAFETY_ANALYSIS { return result_; }
  [[nodiscard]] const std::string& error() const NO_THREAD_SAFETY_ANALYSIS { return error_; }
  // Once the search has ended: why it is incomplete when it gave way, else
  // empty.
  [[nodiscard]] const std::string& reason() const NO_THREAD_SAFETY_ANALYSIS { return reason_; }

 private:
  void run(SolveFunction solve, std::optional<std::chrono::milliseconds> snapshotEvery)
      EXCLUDES(mutex_);

  const SolveRequest request_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  mutable Mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<SearchSlots::Slot> slot_ GUARDED_BY(mutex_);  // until the search ends
  const std::function<void()> onEnded_;
  Snapshot snapshot_ GUARDED_BY(mutex_);
  bool ended_ GUARDED_BY(mutex_) = false;
  SolveResult result_ GUARDED_BY(mutex_);
  std::string error_ GUARDED_BY(mutex_);
  std::string reason_ GUARDED_BY(mutex_);
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace qb

#endif  // QB_SERVER_SEARCH_JOB_H_
