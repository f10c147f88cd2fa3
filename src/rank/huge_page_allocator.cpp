#include "rank/huge_page_allocator.h"

#include <sys/mman.h>

#include <cstdint>

namespace qb {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this a block takes its pages one by one: a huge page for less
// would hold mostly nothing.
constexpr size_t kLeast = size_t{1} << 20;

size_t mappedSize(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* getHugePageBlock(size_t bytes) {
  if (bytes < kLeast) return ::operator new(bytes);
  const size_t size = mappedSize(bytes);
  // Mapped with a huge page's slack, then trimmed to an aligned block.
  void* raw =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void freeHugePageBlock(void* block, size_t bytes) {
  if (bytes < kLeast) {
    ::operator delete(block);
    return;
  }
  munmap(block, mappedSize(bytes));
}

}  // namespace qb
