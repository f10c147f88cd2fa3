#include "cli/ordered_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace qb {
namespace {

// Jobs that finish in the reverse of their order (the later, the sooner)
// are delivered in order, no more than `workers` running at once and no
// more than `window` given and not delivered.
TEST(OrderedJobs, DeliversInOrderWithBoundedWork) {
  struct Case {
    size_t workers, window, jobs;
  } cases[] = {{1, 1, 5}, {1, 4, 8}, {2, 2, 12}, {3, 12, 40}, {4, 4, 3}};
  for (const Case& c : cases) {
    std::mutex mutex;
    std::vector<size_t> delivered;
    std::atomic<size_t> running{0}, mostRunning{0}, given{0}, mostHeld{0};
    {
      OrderedJobs jobs(c.workers, c.window);
      for (size_t i = 0; i < c.jobs; ++i) {
        ASSERT_TRUE(jobs.add([&, i]() -> OrderedJobs::Delivery {
          const size_t now = ++running;
          size_t most = mostRunning.load();
          while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2 * (c.jobs - i) % 7));
          --running;
          return [&, i] {
            std::lock_guard lock(mutex);
            delivered.push_back(i);
            return true;
          };
        }));
        ++given;
        std::lock_guard lock(mutex);
        mostHeld = std::max<size_t>(mostHeld, given - delivered.size());
      }
      jobs.finish();
      EXPECT_EQ(jobs.next(), c.jobs);
    }
    std::vector<size_t> expected(c.jobs);
    for (size_t i = 0; i < c.jobs; ++i) expected[i] = i;
    EXPECT_EQ(delivered, expected) << c.workers << " workers";
    EXPECT_LE(mostRunning.load(), c.workers);
    EXPECT_LE(mostHeld.load(), c.window);
  }
}

// A delivery that says stop: nothing after it is delivered, no more jobs
// are taken, and jobs not yet started never run.
TEST(OrderedJobs, ADeliveryCanStopTheRun) {
  std::atomic<size_t> ran{0};
  std::vector<size_t> delivered;
  OrderedJobs jobs(2, 4);
  bool taken = true;
  size_t added = 0;
  for (size_t i = 0; i < 100 && taken; ++i) {
    taken = jobs.add([&, i]() -> OrderedJobs::Delivery {
      ++ran;
      return [&, i] {
        delivered.push_back(i);
        return i < 3;
      };
    });
    if (taken) ++added;
  }
  jobs.finish();
  EXPECT_EQ(delivered, (std::vector<size_t>{0, 1, 2, 3}));
  EXPECT_FALSE(taken);
  EXPECT_LE(added, 3 + 1 + 4u);  // up to the stop, and what the window held
  EXPECT_LE(ran.load(), added);
  EXPECT_FALSE(jobs.add([]() -> OrderedJobs::Delivery { return [] { return true; }; }));
}

// Jobs learn whether theirs is the delivery every later one waits for.
TEST(OrderedJobs, TellsWhichJobIsNext) {
  OrderedJobs jobs(2, 2);
  std::atomic<size_t> seenBySecond{99};
  std::atomic<bool> secondDone{false};
  ASSERT_TRUE(jobs.add([&]() -> OrderedJobs::Delivery {
    while (!secondDone) std::this_thread::yield();
    return [] { return true; };
  }));
  ASSERT_TRUE(jobs.add([&]() -> OrderedJobs::Delivery {
    seenBySecond = jobs.next();
    secondDone = true;
    return [] { return true; };
  }));
  jobs.finish();
  EXPECT_EQ(seenBySecond.load(), 0u);
  EXPECT_EQ(jobs.next(), 2u);
}

}  // namespace
}  // namespace qb
