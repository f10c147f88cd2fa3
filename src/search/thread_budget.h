// Threads shared out among searches that run at the same time.
//
// Each search runs on a thread that counts against the budget; a long
// search's helper thread starts only when the budget has a thread to spare,
// and gives it back when the search ends. So a batch of searches, one per
// core, does not crowd twice as many threads onto the cores, while a search
// left running alone still gets its helper.
//
// Not a std::counting_semaphore: a search's own thread must run however
// many are taken, so the count may go below zero, which a semaphore's cannot.
#ifndef QB_SEARCH_THREAD_BUDGET_H_
#define QB_SEARCH_THREAD_BUDGET_H_

#include <atomic>
#include <cstddef>

namespace qb {

class ThreadBudget {
 public:
  explicit ThreadBudget(size_t threads) : free_(static_cast<long>(threads)) {}
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  // A thread that runs whatever the budget says (a search's own): counted,
  // and may take the budget below zero for a while.
  void take() { free_.fetch_sub(1, std::memory_order_relaxed); }
  // A thread that runs only when one is free (a helper): true when taken.
  bool tryTake();
  void give() { free_.fetch_add(1, std::memory_order_relaxed); }
  // Threads free now; below zero when more run than the budget allows.
  [[nodiscard]] long free() const { return free_.load(std::memory_order_relaxed); }

 private:
  std::atomic<long> free_;
};

// The cores this process may run on (at least 1).
size_t availableCores();

// Holds one of a budget's threads, taken whatever the budget says, for a
// scope.
class ThreadBudgetHold {
 public:
  explicit ThreadBudgetHold(ThreadBudget& budget) : budget_(budget) { budget_.take(); }
  ~ThreadBudgetHold() { budget_.give(); }
  ThreadBudgetHold(const ThreadBudgetHold&) = delete;
  ThreadBudgetHold& operator=(const ThreadBudgetHold&) = delete;

 private:
  ThreadBudget& budget_;
};

}  // namespace qb

#endif  // QB_SEARCH_THREAD_BUDGET_H_
