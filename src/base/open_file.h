// A regular file held open, read at any offset, for as long as the object
// lives. For files read in a few places, or read once into memory of the
// reader's own: a read costs a call, where a mapped page costs a fault.
#ifndef QB_BASE_OPEN_FILE_H_
#define QB_BASE_OPEN_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"

namespace qb {

class OpenFile {
 public:
  OpenFile() = default;
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Opens the regular file at `path`, closing what was open. On failure
  // nothing is open and the status says why, naming the path: NotFound
  // when it is not there, IoError when the system refused, Corruption when
  // it is not a regular file, is empty, or is larger than `maxSize` bytes.
  [[nodiscard]] Status open(const std::string& path, uint64_t maxSize);

  [[nodiscard]] int descriptor() const { return fd_; }
  // Its size when opened.
  [[nodiscard]] uint64_t size() const { return size_; }

  // Reads up to `bytes` bytes from `offset` into `out`: the number read,
  // fewer at the end of the file (or none where it cannot be read).
  size_t readAt(uint64_t offset, size_t bytes, char* out) const;

 private:
  void close();

  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace qb

#endif  // QB_BASE_OPEN_FILE_H_
