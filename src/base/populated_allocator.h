// An allocator for large arrays that are filled once and read often: a
// block of a megabyte or more comes straight from the kernel with all of
// its pages in place, in one call, rather than one fault a page as it is
// first written. Smaller blocks come from operator new.
//
// The pages are ordinary ones, not huge: a huge page must come from a large
// free block of the machine's memory, which a virtual machine may have
// given back to its host; one then costs about 6 ms to get, several times
// what its 512 ordinary pages cost.
#ifndef QB_BASE_POPULATED_ALLOCATOR_H_
#define QB_BASE_POPULATED_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace qb {

// The raw blocks. REQUIRES: a block is freed with the size it was got with.
void* getPopulatedBlock(size_t bytes);
void freePopulatedBlock(void* block, size_t bytes);

// Bytes in a block of their own, left as the kernel gives them rather than
// filled first: for a file read whole over them. Empty when default-made.
class PopulatedBytes {
  // Gives the block back.
  struct Free {
    size_t bytes;
    void operator()(char* block) const { freePopulatedBlock(block, bytes); }
  };

 public:
  PopulatedBytes() = default;
  explicit PopulatedBytes(size_t bytes)
      : block_(static_cast<char*>(getPopulatedBlock(bytes)), Free{bytes}) {}

  [[nodiscard]] char* data() const { return block_.get(); }

 private:
  std::unique_ptr<char, Free> block_;
};

template <typename T>
class PopulatedAllocator {
 public:
  using value_type = T;

  PopulatedAllocator() = default;
  template <typename U>
  PopulatedAllocator(const PopulatedAllocator<U>&) {}  // NOLINT: allocators convert

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(getPopulatedBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { freePopulatedBlock(p, n * sizeof(T)); }

  template <typename U>
  bool operator==(const PopulatedAllocator<U>&) const {
    return true;
  }
};

}  // namespace qb

#endif  // QB_BASE_POPULATED_ALLOCATOR_H_
