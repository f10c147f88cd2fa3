#include "base/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qb {

OpenFile::~OpenFile() { close(); }

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Status OpenFile::open(const std::string& path, uint64_t maxSize) {
  close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    const std::string message = path + ": " + std::strerror(error);
    return error == ENOENT ? Status::NotFound(message) : Status::IoError(message);
  }
  struct stat st {};
  Status refused;
  if (fstat(fd, &st) != 0) {
    refused = Status::IoError(path + ": " + std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    refused = Status::Corruption(path + ": not a regular file");
  } else if (st.st_size <= 0) {
    refused = Status::Corruption(path + ": empty");
  } else if (static_cast<uint64_t>(st.st_size) > maxSize) {
    refused = Status::Corruption(path + ": larger than " + std::to_string(maxSize) + " bytes");
  }
  if (!refused.ok()) {
    ::close(fd);
    return refused;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return {};
}

size_t OpenFile::readAt(uint64_t offset, size_t bytes, char* out) const {
  size_t done = 0;
  while (done < bytes) {
    const ssize_t got = pread(fd_, out + done, bytes - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

void OpenFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace qb
