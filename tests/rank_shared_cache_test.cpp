// Threads that ask for the same keys at once all get the one value kept,
// and a value stays where it is while the cache grows around it.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/shared_cache.h"

namespace qb {
namespace {

TEST(SharedCache, ThreadsAskingAtOnceShareOneValueAKey) {
  constexpr int kThreads = 8;
  constexpr int kKeys = 2000;
  SharedCache<std::string, std::string> cache;
  std::atomic<int> made{0};
  std::array<std::vector<const std::string*>, kThreads> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread walks the keys from its own place, so that they meet
      // on keys not yet made as well as on keys made.
      for (int i = 0; i < kKeys; ++i) {
        const int key = (i + t * kKeys / kThreads) % kKeys;
        const std::string& value = cache.get(std::to_string(key), [&] {
          ++made;
          return "value " + std::to_string(key);
        });
        seen[t].push_back(&value);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_GE(made.load(), kKeys);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeys; ++i) {
      const int key = (i + t * kKeys / kThreads) % kKeys;
      const std::string& kept = cache.get(std::to_string(key), [] { return std::string("new"); });
      ASSERT_EQ(seen[t][i], &kept) << "thread " << t << ", key " << key;
      ASSERT_EQ(kept, "value " + std::to_string(key));
    }
  }
}

TEST(SharedCache, AValueKeptStaysWhereItIsAsTheCacheGrows) {
  SharedCache<int, std::vector<int>> cache;
  const std::vector<int>& first = cache.get(0, [] { return std::vector<int>{1, 2, 3}; });
  for (int key = 1; key < 50'000; ++key) {
    cache.get(key, [key] { return std::vector<int>{key}; });
  }
  EXPECT_EQ(&cache.get(0, [] { return std::vector<int>{}; }), &first);
  EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace qb
