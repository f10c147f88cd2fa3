/*
 * Maps a whole file through a short-lived OpenFile, which checks its type and size, and holds the
 * mapping until unmap() gives it back.
 */
#include "rank/mapped_file.h"

#include <sys/mman.h>

#include <utility>

#include "rank/open_file.h"

namespace qb {

MappedFile::~MappedFile() { unmap(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  // Without this test, a self-move would unmap the object's own file.
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool MappedFile::open(const std::string& path, uint64_t maxSize) {
  unmap();
  OpenFile file;
  if (!file.open(path, maxSize)) return false;
  const auto size = static_cast<size_t>(file.size());
  // The mapping outlives the descriptor, which `file` closes on return.
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<const char*>(p);
  size_ = size;
  return true;
}

void MappedFile::unmap() {
  if (data_) munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace qb
