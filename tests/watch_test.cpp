#include "base/watch.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// A clock the test moves by hand.
struct FakeClock {
  int64_t now = 1000;
  Watch::Clock clock() {
    // The lambda keeps a pointer to this object, so each test declares its FakeClock before the
    // watch that reads it.
    return [this] { return now; };
  }
};

TEST(Watch, NeverStartedReadsZero) {
  FakeClock c;
  Watch w(c.clock());
  c.now += 50;
  EXPECT_EQ(w.getTime(), 0);
  EXPECT_FALSE(w.isCounting());
}

TEST(Watch, SegmentsAddUp) {
  FakeClock c;
  Watch w(c.clock());
  w.start();
  c.now += 30;
  w.stop();
  c.now += 100;
  w.start();
  c.now += 20;
  w.stop();
  EXPECT_EQ(w.getTime(), 50);
  EXPECT_EQ(w.getTime(), 50);  // a stopped watch reads the same every time
}

TEST(Watch, SecondStartAndSecondStopChangeNothing) {
  FakeClock c;
  Watch w(c.clock());
  w.start();
  c.now += 10;
  // If this start began a new segment, the first 10 would be lost and the total would be 15, not
  // 25.
  w.start();
  c.now += 15;
  w.stop();
  c.now += 40;
  w.stop();
  EXPECT_EQ(w.getTime(), 25);
}

TEST(Watch, ResetStopsAndDropsTheTime) {
  FakeClock c;
  Watch w(c.clock());
  w.start();
  c.now += 10;
  w.reset();
  EXPECT_FALSE(w.isCounting());
  c.now += 10;
  EXPECT_EQ(w.getTime(), 0);
  w.start();
  c.now += 7;
  w.stop();
  EXPECT_EQ(w.getTime(), 7);
}

TEST(Watch, ReadingWhileRunningLeavesTheTotalUnchanged) {
  FakeClock c;
  Watch w(c.clock());
  w.start();
  c.now += 12;
  EXPECT_EQ(w.getTime(), 12);
  EXPECT_TRUE(w.isCounting());
  c.now += 8;
  w.stop();
  EXPECT_EQ(w.getTime(), 20);
}

TEST(Timer, BehavesLikeAWatch) {
  FakeClock c;
  Timer t(c.clock());
  t.start();
  c.now += 999;
  t.stop();
  EXPECT_EQ(t.getTime(), 999);
}

}  // namespace
}  // namespace qb
