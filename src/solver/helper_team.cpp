#include "solver/helper_team.h"

#include <algorithm>
#include <memory>

#include "solver/search_walk.h"

namespace qb {

namespace {

// Keys found ahead of their turn, held in order until the keys before them
// have been handed on. Holds at most `limit` keys; past that it drops them
// and is marked full (the work is then done again in turn).
class HeldKeys : public KeySink {
 public:
  explicit HeldKeys(size_t limit) : limit_(limit) {}

  void take(const KeyBatch& batch) override {
    if (full_) return;
    if (held_.keys() + batch.size() > limit_) {
      full_ = true;
      held_.clear();
      return;
    }
    held_.add(batch);
  }
  [[nodiscard]] bool full() const { return full_; }
  [[nodiscard]] const KeyBatchList& keys() const { return held_; }

 private:
  const size_t limit_;
  bool full_ = false;
  KeyBatchList held_;
};

constexpr size_t kAhead = 4;                   // tasks the helper may run ahead of the walk
constexpr size_t kHeldKeys = size_t{1} << 20;  // keys one held list may take
constexpr size_t kEagerHeldKeys = 100;         // the same for an eager team

}  // namespace

struct HelperTeam::Task {
  enum State { kWaiting, kMine, kHelpers, kHeld, kGivenUp };
  State state = kWaiting;
  bool found = false;
  std::unique_ptr<HeldKeys> held;
};

// The candidates of one frame, shared out.
struct HelperTeam::Split {
  std::vector<size_t> candidates;
  std::vector<Task> tasks;
  size_t turn = 0;  // the task the walk is at
  bool closing = false;
  HeldKeys none{0};
  std::unique_ptr<SearchWalk> helper;  // the helper's copy of the frame
};

HelperTeam::HelperTeam(const SearchControl& control) : eager_(control.eagerHelper) {
  helperControl_.cancel = control.cancel;
  helperControl_.helperThread = false;
}

HelperTeam::~HelperTeam() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void HelperTeam::checkIn() {
  // A helper only pays off on long searches: it starts once shared
  // candidates have kept the walk busy for a while. Only the walk's thread
  // changes splits_ and worker_, so it may read them unlocked.
  if (worker_.joinable() || splits_.empty() ||
      (!eager_ && std::chrono::steady_clock::now() - since_ < std::chrono::milliseconds(1))) {
    return;
  }
  worker_ = std::thread([this] { work(); });
}

bool HelperTeam::tryTogether(SearchWalk& walk, size_t frame, std::span<const size_t> candidates,
                             bool* found) {
  Split split;
  split.candidates.assign(candidates.begin(), candidates.end());
  split.tasks.resize(candidates.size());
  split.helper = walk.copyFrame(frame, split.none, helperControl_);
  {
    std::lock_guard lock(mutex_);
    if (splits_.empty() && !worker_.joinable()) since_ = std::chrono::steady_clock::now();
    splits_.push_back(&split);
  }
  bool cancelled = false;
  for (size_t i = 0; i < split.candidates.size() && !cancelled; ++i) {
    checkIn();
    Task& task = split.tasks[i];
    bool mine = false;
    {
      std::unique_lock lock(mutex_);
      split.turn = i;
      changed_.notify_all();
      if (task.state == Task::kWaiting) task.state = Task::kMine;
      changed_.wait(lock, [&] { return task.state != Task::kHelpers; });
      mine = task.state == Task::kMine || task.state == Task::kGivenUp;
    }
    if (mine) {
      const SearchResult result = walk.subtree(frame, split.candidates[i]);
      cancelled = result == SearchResult::kCancelled;
      if (result == SearchResult::kFound) *found = true;
    } else {
      walk.handOnKeys(task.held->keys());
      if (task.found) *found = true;
    }
    task.held.reset();
    walk.countTried(frame);
    if (!cancelled && !walk.checkIn()) cancelled = true;
  }
  std::unique_lock lock(mutex_);
  // When the walk stopped early, the helper may still be on a later task.
  split.closing = true;
  changed_.wait(lock, [&] {
    return std::none_of(split.tasks.begin(), split.tasks.end(),
                        [](const Task& t) { return t.state == Task::kHelpers; });
  });
  splits_.erase(std::find(splits_.begin(), splits_.end(), &split));
  return !cancelled;
}

HelperTeam::Task* HelperTeam::nextTask(Split** split, size_t* index) {
  for (auto it = splits_.rbegin(); it != splits_.rend(); ++it) {
    Split& s = **it;
    if (s.closing) continue;
    const size_t end = std::min(s.tasks.size(), s.turn + kAhead);
    for (size_t j = s.turn + 1; j < end; ++j) {
      if (s.tasks[j].state != Task::kWaiting) continue;
      *split = &s;
      *index = j;
      return &s.tasks[j];
    }
  }
  return nullptr;
}

void HelperTeam::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Split* split = nullptr;
    size_t index = 0;
    Task* task = nullptr;
    changed_.wait(lock, [&] {
      if (stop_) return true;
      task = nextTask(&split, &index);
      idle_.store(task == nullptr, std::memory_order_relaxed);
      return task != nullptr;
    });
    if (stop_) return;
    task->state = Task::kHelpers;
    task->held = std::make_unique<HeldKeys>(eager_ ? kEagerHeldKeys : kHeldKeys);
    HeldKeys& held = *task->held;
    SearchWalk& helper = *split->helper;
    const size_t candidate = split->candidates[index];
    lock.unlock();
    helper.setSink(held);
    const SearchResult result = helper.subtree(0, candidate);
    lock.lock();
    task->found = result == SearchResult::kFound;
    task->state = result == SearchResult::kCancelled || held.full() ? Task::kGivenUp : Task::kHeld;
    changed_.notify_all();
  }
}

}  // namespace qb
