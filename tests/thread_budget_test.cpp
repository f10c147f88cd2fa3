#include "search/thread_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "search/decryption.h"
#include "tests/test_support.h"

namespace qb {
namespace {

TEST(ThreadBudget, SparesThreadsOnlyWhileSomeAreFree) {
  ThreadBudget budget(2);
  budget.take();  // a search's own thread
  EXPECT_TRUE(budget.tryTake());
  EXPECT_FALSE(budget.tryTake());
  EXPECT_EQ(budget.free(), 0);
  {
    // A search's own thread runs even with nothing free.
    const ThreadBudgetHold hold(budget);
    EXPECT_EQ(budget.free(), -1);
    budget.give();
    EXPECT_FALSE(budget.tryTake());
  }
  EXPECT_EQ(budget.free(), 1);
  EXPECT_TRUE(budget.tryTake());
}

// A search's helper holds one of the budget's threads while it runs, and
// none when none is free; either way every thread is given back.
TEST(ThreadBudget, AHelperStartsOnlyWithAThreadToSpare) {
  const WordTables& t = testing::shippedTables();
  const Word a("ABCDE", t.words, t.contractionWords), b("FGHIJ", t.words, t.contractionWords),
      c("KLM", t.words, t.contractionWords);
  const std::vector<const Word*> words = {&c, &a, &b};
  struct Watcher : KeySink {
    explicit Watcher(const ThreadBudget& budget) : budget(budget) {}
    const ThreadBudget& budget;
    std::atomic<bool> cancel{false};
    size_t keys = 0;
    long fewestFree = 1000;
    void take(const KeyBatch& batch) override {
      fewestFree = std::min(fewestFree, budget.free());
      keys += batch.size();
      if (keys >= 200000) cancel = true;
    }
  };
  struct Case {
    long spare, fewestFree;
  } cases[] = {{1, 0}, {0, 0}, {2, 1}};
  for (const Case& k : cases) {
    ThreadBudget budget(static_cast<size_t>(k.spare));
    Watcher watcher(budget);
    SearchControl control;
    control.cancel = &watcher.cancel;
    control.eagerHelper = true;  // the helper asks at once
    control.threads = &budget;
    EXPECT_EQ(Decryption(words, 0).decrypt(watcher, control), SearchResult::kCancelled);
    EXPECT_EQ(watcher.fewestFree, k.fewestFree) << "spare " << k.spare;
    EXPECT_EQ(budget.free(), k.spare) << "spare " << k.spare;
  }
}

}  // namespace
}  // namespace qb
