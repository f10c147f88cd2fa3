#include "base/populated_allocator.h"

#include <sys/mman.h>

namespace qb {

namespace {

// Below this a block comes from operator new, whose pages are often
// already there.
constexpr size_t kLeast = size_t{1} << 20;

}  // namespace

void* getPopulatedBlock(size_t bytes) {
  if (bytes < kLeast) return ::operator new(bytes);
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  // Ordinary pages even where the kernel would make a large block's huge,
  // all of them now. Where it cannot put them in place now (before Linux
  // 5.14), they come one fault at a time as they are written.
  madvise(block, bytes, MADV_NOHUGEPAGE);
  madvise(block, bytes, MADV_POPULATE_WRITE);
  return block;
}

void freePopulatedBlock(void* block, size_t bytes) {
  if (bytes < kLeast) {
    ::operator delete(block);
    return;
  }
  munmap(block, bytes);
}

}  // namespace qb
