#include "server/search_job.h"

#include <new>
#include <utility>

namespace qb {

SearchJob::SearchJob(SolveRequest request, std::unique_ptr<SearchSlots::Slot> slot,
                     SolveFunction solve, std::optional<std::chrono::milliseconds> snapshotEvery,
                     std::function<void()> ended)
    : request_(std::move(request)),
      slot_(std::move(slot)),
      onEnded_(std::move(ended)),
      thread_([this, solve = std::move(solve), snapshotEvery]() mutable {
        run(std::move(solve), snapshotEvery);
      }) {}

SearchJob::~SearchJob() {
  cancel();
  thread_.join();
}

void SearchJob::cancel() {
  MutexLock lock(mutex_);
  if (slot_) slot_->cancel();
}

void SearchJob::giveWay(std::string reason) {
  MutexLock lock(mutex_);
  if (!slot_) return;  // ended already
  reason_ = std::move(reason);
  slot_->cancel();
}

bool SearchJob::wait(uint64_t seen, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  while (!ended_ && snapshot_.number <= seen) {
    if (lock.waitUntil(changed_, until) == std::cv_status::timeout) break;
  }
  return ended_;
}

SearchJob::Snapshot SearchJob::snapshot() const {
  Snapshot s;
  {
    MutexLock lock(mutex_);
    s = snapshot_;
  }
  s.sofar.complete = false;
  s.sofar.millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - started_)
                       .count();
  return s;
}

void SearchJob::run(SolveFunction solve, std::optional<std::chrono::milliseconds> snapshotEvery) {
  SolveRequest request = request_;
  {
    MutexLock lock(mutex_);
    request.options.cancel = slot_->cancelFlag();
  }

  // On the searching thread, between steps of the search.
  class Sink : public SolveSink {
   public:
    Sink(SearchJob& job, std::optional<std::chrono::milliseconds> every)
        : job_(job), every_(every ? every->count() : 0), wanted_(every.has_value()) {}
    [[nodiscard]] bool wantsProgress() const override { return wanted_; }
    void progress(const SolveProgress& p) override {
      // The search's own likeliest decodings are shown as soon as they are
      // known; later ones at the pace asked for.
      if (p.millis < nextSnapshot_ && !p.searched) return;
      nextSnapshot_ = p.millis + every_;
      SolveResult sofar;
      sofar.keys = p.keys;
      sofar.breaksKept = p.breaksKept;
      if (p.solutions) {
        sofar.solutions = *p.solutions;
      } else if (p.ranker) {
        try {
          sofar.solutions = rankedSolutions(*p.ranker);
        } catch (const std::bad_alloc&) {
          // A snapshot is worth no failed search: this one goes without decodings.
          sofar.solutions.clear();
        }
      }
      {
        MutexLock lock(job_.mutex_);
        job_.snapshot_.sofar = std::move(sofar);
        ++job_.snapshot_.number;
      }
      job_.changed_.notify_all();
    }
    void ended(SolveResult result) override { result_ = std::move(result); }
    SolveResult result_;

   private:
    SearchJob& job_;
    const int64_t every_;
    const bool wanted_;
    int64_t nextSnapshot_ = every_;
  };

  Sink sink(*this, snapshotEvery);
  SolveResult result;
  std::string error;
  try {
    solve(request, sink);
    if (sink.result_.status.ok()) {
      result = std::move(sink.result_);
    } else {
      error = "the search failed: " + sink.result_.status.message();
    }
  } catch (const std::bad_alloc&) {
    error = kNotEnoughMemory;
  } catch (const std::exception& e) {
    error = std::string("the search failed: ") + e.what();
  }
  {
    MutexLock lock(mutex_);
    slot_.reset();  // the search is over: another may start
    result_ = std::move(result);
    error_ = std::move(error);
    if (result_.complete || !error_.empty()) reason_.clear();
    ended_ = true;
  }
  changed_.notify_all();
  if (onEnded_) onEnded_();
}

}  // namespace qb
