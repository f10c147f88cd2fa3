// The helper-thread team: a second thread that searches ahead of the walk.
//
// The subtrees under the candidates of one frame are independent. While the
// walk searches them in order, the helper searches later ones, each from a
// copy of the frame, into held lists; the walk hands on, in its turn, what
// the helper held. When its turn comes to a subtree the helper is still on,
// the walk searches a later one ahead itself rather than wait. Each subtree
// yields the same keys whoever searches it, so the keys and their order are
// those of a walk alone. A subtree whose keys outgrow a held list, or that
// nobody has started when the walk reaches it, is searched by the walk in
// its turn.
//
// The first frame's candidates are shared from the start; a deeper frame's
// (up to a few levels) when the helper has nothing left to do, so that one
// heavy candidate is shared too. The helper serves the innermost split
// first, as the walk reaches its subtrees soonest.
#ifndef QB_SEARCH_HELPER_TEAM_H_
#define QB_SEARCH_HELPER_TEAM_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <span>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "search/decryption.h"

namespace qb {

class SearchWalk;

class HelperTeam {
 public:
  // REQUIRES: control outlives the team.
  explicit HelperTeam(const SearchControl& control);
  ~HelperTeam();
  HelperTeam(const HelperTeam&) = delete;
  HelperTeam& operator=(const HelperTeam&) = delete;

  // Tries the candidates of frame `frame` of the walk (its top frame) in
  // order, sharing them with the helper; sets *found when any led to a key.
  // Returns false when cancelled.
  bool tryTogether(SearchWalk& walk, size_t frame, std::span<const size_t> candidates, bool* found);
  // Called by the walk now and then: starts the helper once it is worth it.
  void checkIn();
  // Whether the helper would take more candidates now: it runs and has
  // nothing to do (or the team is eager).
  [[nodiscard]] bool wantsWork() const { return eager_ || idle_.load(std::memory_order_relaxed); }

 private:
  struct Task;
  struct Split;
  // The helper thread's loop.
  void work();
  // Makes the helper's copy of the split's frame. REQUIRES: the walk's
  // thread, before the split is visible to the helper or while the helper
  // does not run.
  void copyFrame(Split& split);
  // The first task after `after` that nobody searches yet, not too far
  // ahead of the walk; null when none.
  Task* nextTask(Split& split, size_t after) REQUIRES(mutex_);
  // A task is taken to be searched ahead, into a held list; its keys are
  // handed on (or it is given up), and the held list is settled.
  void start(Task* task) REQUIRES(mutex_);
  void finish(Task* task, SearchResult result) REQUIRES(mutex_);
  void settle(Task* task) REQUIRES(mutex_);
  // Out of memory in the helper: the task goes back to the walk (which
  // searches it in its turn, and fails for itself if it must), and the
  // helper helps no more.
  void stopHelping(Task* task) REQUIRES(mutex_);
  [[nodiscard]] size_t heldLimit() const;
  // The helper stops on its own flag, which is raised when the search is
  // cancelled (seen at the walk's check-ins and at the helper's own, as the
  // walk may be waiting for it) and when the walk leaves by an exception or
  // ends. Any thread.
  void passOnCancel();
  // Whether no split is open. REQUIRES: the walk's thread, which alone
  // changes splits_ and so may read it unlocked.
  [[nodiscard]] bool noSplitOpen() const NO_THREAD_SAFETY_ANALYSIS { return splits_.empty(); }

  const std::atomic<bool>* cancel_;
  ThreadBudget* threads_;  // the helper holds one of its threads while it runs
  std::atomic<bool> helperStop_{false};
  bool cannotStart_ = false;  // no thread could be had: the walk goes alone
  SearchControl helperControl_;
  const bool eager_;
  Mutex mutex_;
  std::condition_variable changed_;
  std::vector<Split*> splits_ GUARDED_BY(mutex_);  // open splits, innermost last
  size_t outstanding_ GUARDED_BY(mutex_) = 0;      // tasks taken ahead and not yet settled
  bool stop_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> idle_{false};
  std::chrono::steady_clock::time_point since_;
  std::thread worker_;
};

}  // namespace qb

#endif  // QB_SEARCH_HELPER_TEAM_H_
