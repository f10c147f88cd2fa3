// The helper-thread team: splits of a frame's candidates between the walk
// and a second thread, and the keys held ahead (see helper_team.h).
#include "search/helper_team.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <system_error>

#include "search/search_walk.h"
#include "search/thread_budget.h"

namespace qb {

namespace {

// Keys found ahead of their turn, held in order until the keys before them
// have been handed on. They are kept compactly (KeyBatchList), up to `limit`
// bytes of records; past that they are dropped and the list is marked full (the work
// is then done again in turn).
class HeldKeys : public KeySink {
 public:
  explicit HeldKeys(size_t limit) : limit_(limit) {}

  void take(const KeyBatch& batch) override {
    if (full_) return;
    held_.add(batch);
    if (held_.bytesUsed() > limit_) {
      full_ = true;
      held_.clear();
    }
  }
  [[nodiscard]] bool full() const { return full_; }
  // Hands each batch to fn in order while it returns true.
  template <typename Fn>
  void forEach(Fn&& fn) const {
    held_.forEach(fn);
  }

 private:
  const size_t limit_;
  bool full_ = false;
  KeyBatchList held_;
};

// How far ahead of the walk's turn tasks are taken, and how many may be
// taken ahead (and their keys held) at once in all.
constexpr size_t kMostAhead = 8;
constexpr size_t kHeldBytes = size_t{16} << 20;  // memory one held list may take
constexpr size_t kEagerHeldBytes = 1024;         // an eager team's: a few batches

}  // namespace

struct HelperTeam::Task {
  // Searched: by the walk in turn (kMine), or ahead into a held list
  // (kAhead), which then holds its keys (kHeld) or was given up (kGivenUp).
  enum State { kWaiting, kMine, kAhead, kHeld, kGivenUp };
  State state = kWaiting;
  bool found = false;
  bool counted = false;  // among the team's outstanding tasks
  std::unique_ptr<HeldKeys> held;
};

// The candidates of one frame, shared out.
struct HelperTeam::Split {
  std::vector<size_t> candidates;
  std::vector<Task> tasks;
  size_t turn = 0;  // the task the walk is at
  bool closing = false;
  SearchWalk* walk = nullptr;  // whose frame it is
  size_t frame = 0;
  HeldKeys none{0};
  // The helper's copy of the frame, made by the walk's thread once the
  // helper runs.
  std::unique_ptr<SearchWalk> helper;
};

HelperTeam::HelperTeam(const SearchControl& control)
    : cancel_(control.cancel), threads_(control.threads), eager_(control.eagerHelper) {
  helperControl_.cancel = &helperStop_;
  helperControl_.helperThread = false;
  // The helper looks at the walk's flag itself, at its own check-ins: the
  // walk may be waiting for it.
  helperControl_.progress = [this](const SearchProgress&) { passOnCancel(); };
}

HelperTeam::~HelperTeam() {
  {
    MutexLock lock(mutex_);
    stop_ = true;
  }
  helperStop_ = true;
  changed_.notify_all();
  if (worker_.joinable()) {
    worker_.join();
    if (threads_) threads_->give();
  }
}

void HelperTeam::passOnCancel() {
  if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
    helperStop_.store(true, std::memory_order_relaxed);
  }
}

void HelperTeam::checkIn() {
  passOnCancel();
  // A helper only pays off on long searches: it starts once shared
  // candidates have kept the walk busy for a while. Only the walk's thread
  // changes splits_ and worker_, so it may read them unlocked.
  if (worker_.joinable() || cannotStart_ || noSplitOpen() ||
      (!eager_ && std::chrono::steady_clock::now() - since_ < std::chrono::milliseconds(1))) {
    return;
  }
  // Other searches may have every core busy; then the walk goes on alone
  // and asks again at its next check-in.
  if (threads_ && !threads_->tryTake()) return;
  {
    MutexLock lock(mutex_);
    for (Split* split : splits_) copyFrame(*split);
  }
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    cannotStart_ = true;
    if (threads_) threads_->give();
  }
}

void HelperTeam::copyFrame(Split& split) {
  split.helper = split.walk->copyFrame(split.frame, split.none, helperControl_);
}

bool HelperTeam::tryTogether(SearchWalk& walk, size_t frame, std::span<const size_t> candidates,
                             bool* found) {
  Split split;
  split.candidates.assign(candidates.begin(), candidates.end());
  split.tasks.resize(candidates.size());
  split.walk = &walk;
  split.frame = frame;
  // A split opened before the helper runs is copied when it starts.
  if (worker_.joinable()) copyFrame(split);
  {
    MutexLock lock(mutex_);
    if (splits_.empty() && !worker_.joinable()) since_ = std::chrono::steady_clock::now();
    splits_.push_back(&split);
  }
  // However the walk leaves (done, cancelled, or by an exception), the
  // helper must be off this split before the split goes.
  struct Closer {
    HelperTeam& team;
    Split& split;
    ~Closer() {
      if (std::uncaught_exceptions() > 0) team.helperStop_ = true;
      MutexLock lock(team.mutex_);
      // When the walk stopped early, the helper may still be on a later task.
      split.closing = true;
      lock.wait(team.changed_, [&] {
        return std::none_of(split.tasks.begin(), split.tasks.end(),
                            [](const Task& t) { return t.state == Task::kAhead; });
      });
      for (Task& t : split.tasks) team.settle(&t);
      team.changed_.notify_all();
      team.splits_.erase(std::find(team.splits_.begin(), team.splits_.end(), &split));
    }
  } closer{*this, split};
  bool cancelled = false;
  for (size_t i = 0; i < split.candidates.size() && !cancelled; ++i) {
    checkIn();
    Task& task = split.tasks[i];
    MutexLock lock(mutex_);
    split.turn = i;
    changed_.notify_all();
    // While the helper searches this one, the walk searches a later one.
    while (task.state == Task::kAhead && !cancelled) {
      Task* later = nextTask(split, i);
      if (!later) {
        lock.wait(changed_, [&] { return task.state != Task::kAhead; });
        break;
      }
      start(later);
      lock.unlock();
      SearchResult result = SearchResult::kCancelled;
      try {
        result = walk.subtreeInto(
            frame, split.candidates[static_cast<size_t>(later - split.tasks.data())], *later->held);
      } catch (...) {
        lock.lock();
        finish(later, SearchResult::kCancelled);
        throw;
      }
      lock.lock();
      finish(later, result);
      if (result == SearchResult::kCancelled) cancelled = true;
    }
    if (task.state == Task::kWaiting) task.state = Task::kMine;
    const bool mine = task.state == Task::kMine || task.state == Task::kGivenUp;
    settle(&task);
    lock.unlock();
    if (cancelled) break;
    if (mine) {
      const SearchResult result = walk.subtree(frame, split.candidates[i]);
      cancelled = result == SearchResult::kCancelled;
      if (result == SearchResult::kFound) *found = true;
    } else {
      task.held->forEach([&walk](const KeyBatch& batch) { return walk.handOn(batch); });
      if (task.found) *found = true;
    }
    task.held.reset();
    walk.countTried(frame);
    if (!cancelled && !walk.checkIn()) cancelled = true;
  }
  return !cancelled;
}

HelperTeam::Task* HelperTeam::nextTask(Split& split, size_t after) {
  if (split.closing || outstanding_ >= kMostAhead) return nullptr;
  const size_t end = std::min(split.tasks.size(), split.turn + kMostAhead);
  for (size_t j = after + 1; j < end; ++j) {
    if (split.tasks[j].state == Task::kWaiting) return &split.tasks[j];
  }
  return nullptr;
}

void HelperTeam::start(Task* task) {
  task->state = Task::kAhead;
  task->held = std::make_unique<HeldKeys>(heldLimit());
  task->counted = true;
  ++outstanding_;
}

void HelperTeam::settle(Task* task) {
  if (!task->counted) return;
  task->counted = false;
  --outstanding_;
}

void HelperTeam::finish(Task* task, SearchResult result) {
  task->found = result == SearchResult::kFound;
  task->state = result == SearchResult::kCancelled || !task->held || task->held->full()
                    ? Task::kGivenUp
                    : Task::kHeld;
  changed_.notify_all();
}

size_t HelperTeam::heldLimit() const { return eager_ ? kEagerHeldBytes : kHeldBytes; }

void HelperTeam::stopHelping(Task* task) {
  if (task->state == Task::kAhead) finish(task, SearchResult::kCancelled);
  idle_.store(false, std::memory_order_relaxed);
  changed_.notify_all();
}

void HelperTeam::work() {
  MutexLock lock(mutex_);
  for (;;) {
    // The innermost split first: the walk reaches its tasks soonest.
    Split* split = nullptr;
    Task* task = nullptr;
    lock.wait(changed_, [&]() REQUIRES(mutex_) {
      if (stop_) return true;
      for (auto it = splits_.rbegin(); it != splits_.rend() && !task; ++it) {
        split = *it;
        task = nextTask(*split, split->turn);
      }
      idle_.store(task == nullptr, std::memory_order_relaxed);
      return task != nullptr;
    });
    if (stop_) return;
    try {
      start(task);
    } catch (const std::bad_alloc&) {
      stopHelping(task);
      return;
    }
    SearchWalk& helper = *split->helper;
    const size_t candidate = split->candidates[static_cast<size_t>(task - split->tasks.data())];
    lock.unlock();
    SearchResult result = SearchResult::kCancelled;
    bool outOfMemory = false;
    try {
      helper.setSink(*task->held);
      result = helper.subtree(0, candidate);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    lock.lock();
    if (outOfMemory) {
      stopHelping(task);
      return;
    }
    finish(task, result);
  }
}

}  // namespace qb
