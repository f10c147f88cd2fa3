#include "base/watch.h"

#include <chrono>

namespace qb {

int64_t monotonicMillis() {
  // A steady clock: a wall-clock jump during a run must not give a negative
  // or inflated time.
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace qb
