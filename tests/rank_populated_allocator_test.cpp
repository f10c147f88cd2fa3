// Blocks of any size hold what is written to them until they are given
// back; a large one has all of its pages before anything is written.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "base/populated_allocator.h"

namespace qb {
namespace {

TEST(PopulatedAllocator, BlocksOfEverySizeHoldTheirValues) {
  constexpr size_t kMiB = size_t{1} << 20;
  for (size_t bytes : {size_t{8}, kMiB - 8, kMiB, 2 * kMiB, 5 * kMiB + 8}) {
    std::vector<uint64_t, PopulatedAllocator<uint64_t>> values(bytes / 8);
    for (uint64_t v : values) ASSERT_EQ(v, 0U) << bytes;
    for (size_t i = 0; i < values.size(); ++i) values[i] = i * 0x9e3779b97f4a7c15ULL;
    // Grown, the values move to a block of the larger size.
    values.push_back(7);
    for (size_t i = 0; i + 1 < values.size(); ++i) {
      ASSERT_EQ(values[i], i * 0x9e3779b97f4a7c15ULL) << bytes << " at " << i;
    }
    EXPECT_EQ(values.back(), 7U);
  }
}

TEST(PopulatedBytes, HoldWhatIsWrittenAndMoveWithoutCopying) {
  constexpr size_t kMiB = size_t{1} << 20;
  for (size_t bytes : {size_t{1}, kMiB - 1, 3 * kMiB}) {
    PopulatedBytes block(bytes);
    for (size_t i = 0; i < bytes; ++i) block.data()[i] = static_cast<char>(i * 7);
    const char* const where = block.data();
    PopulatedBytes moved;
    EXPECT_EQ(moved.data(), nullptr);
    moved = std::move(block);
    EXPECT_EQ(moved.data(), where) << bytes;
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(moved.data()[i], static_cast<char>(i * 7)) << i;
  }
}

TEST(PopulatedBytes, ALargeBlockHasEveryPageBeforeItIsWritten) {
  constexpr size_t kBytes = size_t{3} << 20;
  const PopulatedBytes block(kBytes);
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  ASSERT_EQ(reinterpret_cast<uintptr_t>(block.data()) % page, 0U);
  std::vector<unsigned char> resident((kBytes + page - 1) / page);
  ASSERT_EQ(mincore(block.data(), kBytes, resident.data()), 0);
  for (size_t i = 0; i < resident.size(); ++i) ASSERT_TRUE(resident[i] & 1) << "page " << i;
}

}  // namespace
}  // namespace qb
