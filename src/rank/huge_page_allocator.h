// An allocator for large arrays that are filled once and read often: a
// block of a megabyte or more comes straight from the kernel, aligned to
// and rounded up to 2 MB and marked for transparent huge pages, so that it
// is mapped in a few faults instead of one per 4 KB page. Smaller blocks
// come from operator new. Where the kernel gives no huge pages, the block
// is mapped a page at a time as usual.
#ifndef QB_RANK_HUGE_PAGE_ALLOCATOR_H_
#define QB_RANK_HUGE_PAGE_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace qb {

// The raw blocks. REQUIRES: a block is freed with the size it was got with.
void* getHugePageBlock(size_t bytes);
void freeHugePageBlock(void* block, size_t bytes);

// Bytes in a block of their own, left as the kernel gives them rather than
// filled first: for a file read whole over them. Empty when default-made.
class HugePageBytes {
  // Gives the block back.
  struct Free {
    size_t bytes;
    void operator()(char* block) const { freeHugePageBlock(block, bytes); }
  };

 public:
  HugePageBytes() = default;
  explicit HugePageBytes(size_t bytes)
      : block_(static_cast<char*>(getHugePageBlock(bytes)), Free{bytes}) {}

  [[nodiscard]] char* data() const { return block_.get(); }

 private:
  std::unique_ptr<char, Free> block_;
};

template <typename T>
class HugePageAllocator {
 public:
  using value_type = T;

  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}  // NOLINT: allocators convert

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(getHugePageBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { freeHugePageBlock(p, n * sizeof(T)); }

  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

}  // namespace qb

#endif  // QB_RANK_HUGE_PAGE_ALLOCATOR_H_
