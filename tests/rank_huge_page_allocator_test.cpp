// Blocks of any size hold what is written to them until they are given
// back; large ones start on a huge page's boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "rank/huge_page_allocator.h"

namespace qb {
namespace {

TEST(HugePageAllocator, BlocksOfEverySizeHoldTheirValues) {
  constexpr size_t kMiB = size_t{1} << 20;
  for (size_t bytes : {size_t{8}, kMiB - 8, kMiB, 2 * kMiB, 5 * kMiB + 8}) {
    std::vector<uint64_t, HugePageAllocator<uint64_t>> values(bytes / 8);
    for (uint64_t v : values) ASSERT_EQ(v, 0U) << bytes;
    for (size_t i = 0; i < values.size(); ++i) values[i] = i * 0x9e3779b97f4a7c15ULL;
    // Grown, the values move to a block of the larger size.
    values.push_back(7);
    for (size_t i = 0; i + 1 < values.size(); ++i) {
      ASSERT_EQ(values[i], i * 0x9e3779b97f4a7c15ULL) << bytes << " at " << i;
    }
    EXPECT_EQ(values.back(), 7U);
    if (values.capacity() * 8 >= kMiB) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(values.data()) % (2 * kMiB), 0U) << bytes;
    }
  }
}

TEST(HugePageBytes, HoldWhatIsWrittenAndMoveWithoutCopying) {
  constexpr size_t kMiB = size_t{1} << 20;
  for (size_t bytes : {size_t{1}, kMiB - 1, 3 * kMiB}) {
    HugePageBytes block(bytes);
    for (size_t i = 0; i < bytes; ++i) block.data()[i] = static_cast<char>(i * 7);
    const char* const where = block.data();
    HugePageBytes moved;
    EXPECT_EQ(moved.data(), nullptr);
    moved = std::move(block);
    EXPECT_EQ(moved.data(), where) << bytes;
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(moved.data()[i], static_cast<char>(i * 7)) << i;
    if (bytes >= kMiB) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(where) % (2 * kMiB), 0U) << bytes;
    }
  }
}

}  // namespace
}  // namespace qb
