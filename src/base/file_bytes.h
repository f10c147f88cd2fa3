// The whole of a regular file in memory, for as long as the object lives:
// for files read often and at random, as the word model and WordNet's
// indexes are. The file is mapped read only with all of its pages put in
// place at once, so that no lookup takes a fault and nothing is copied or
// zeroed: the pages are those the kernel already caches for the file,
// shared by every process that reads it. Memory of a process's own would
// have to be got fresh from the kernel, which on some machines costs more
// than reading the file, and holds a copy per process. Where the kernel
// does not map the file, it is read into a block of its own instead.
#ifndef QB_BASE_FILE_BYTES_H_
#define QB_BASE_FILE_BYTES_H_

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/open_file.h"
#include "base/populated_allocator.h"

namespace qb {

class FileBytes {
 public:
  // Empty.
  FileBytes() = default;
  // The bytes of `file`, whose size is the one it had when opened. Fewer
  // when the file was cut short since it was opened; empty when it cannot
  // be read at all. May throw std::bad_alloc.
  explicit FileBytes(const OpenFile& file);

  [[nodiscard]] std::string_view view() const { return bytes_; }

 private:
  struct Unmap {
    size_t bytes;
    void operator()(const char* mapped) const;
  };
  std::unique_ptr<const char, Unmap> mapped_;
  PopulatedBytes read_;  // where the file could not be mapped
  std::string_view bytes_;
};

}  // namespace qb

#endif  // QB_BASE_FILE_BYTES_H_
