#include "search/thread_budget.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace qb {

bool ThreadBudget::tryTake() {
  long free = free_.load(std::memory_order_relaxed);
  while (free > 0) {
    if (free_.compare_exchange_weak(free, free - 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

size_t availableCores() {
  // Those the process is allowed on (taskset, a container's share), which
  // may be fewer than the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<size_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace qb
