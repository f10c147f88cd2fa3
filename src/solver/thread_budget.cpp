#include "solver/thread_budget.h"

namespace qb {

bool ThreadBudget::tryTake() {
  long free = free_.load(std::memory_order_relaxed);
  while (free > 0) {
    if (free_.compare_exchange_weak(free, free - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

}  // namespace qb
