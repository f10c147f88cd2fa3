#include "base/file_bytes.h"

#include <sys/mman.h>
#include <sys/stat.h>

namespace qb {

void FileBytes::Unmap::operator()(const char* mapped) const {
  munmap(const_cast<char*>(mapped), bytes);
}

FileBytes::FileBytes(const OpenFile& file) {
  const auto size = static_cast<size_t>(file.size());
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.descriptor(), 0);
  if (mapped != MAP_FAILED) {
    mapped_ = std::unique_ptr<const char, Unmap>(static_cast<const char*>(mapped), Unmap{size});
    // A page past the file's end faults when read: a file cut short since
    // it was opened is read instead, as far as it goes now.
    struct stat st {};
    if (fstat(file.descriptor(), &st) == 0 && static_cast<uint64_t>(st.st_size) >= size) {
      bytes_ = {mapped_.get(), size};
      return;
    }
    mapped_.reset();
  }
  read_ = PopulatedBytes(size);
  bytes_ = {read_.data(), file.readAt(0, size, read_.data())};
}

}  // namespace qb
