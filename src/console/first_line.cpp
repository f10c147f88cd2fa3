/*
 * Reads a file's first line with raw open and read calls, so that a signal can end a blocked wait.
 * Bytes are gathered in chunks until a line end, the end of the file, the limit, an error or a
 * raised cancel flag decides the status.
 */
#include "console/first_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace qb {

namespace {

bool cancelled(const std::atomic<bool>* cancel) {
  return cancel && cancel->load(std::memory_order_relaxed);
}

FirstLine failure(FirstLine::Status status, int error = 0) {
  FirstLine result;
  result.status = status;
  if (error != 0) result.error = std::strerror(error);
  return result;
}

}  // namespace

FirstLine readFirstLine(const std::string& path, size_t limit, const std::atomic<bool>* cancel) {
  int fd;
  // A signal that did not raise the flag only restarts the open.
  while ((fd = open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
    if (errno != EINTR) return failure(FirstLine::Status::kFailed, errno);
    if (cancelled(cancel)) return failure(FirstLine::Status::kInterrupted);
  }
  FirstLine result;
  bool any = false;
  char chunk[65536];
  for (;;) {
    // One character past the limit tells a line of exactly the limit from
    // a longer one.
    const size_t room = std::min(sizeof chunk, limit + 1 - result.line.size());
    const ssize_t got = read(fd, chunk, room);
    if (got < 0) {
      if (errno == EINTR && !cancelled(cancel)) continue;
      result =
          failure(errno == EINTR ? FirstLine::Status::kInterrupted : FirstLine::Status::kFailed,
                  errno == EINTR ? 0 : errno);
      break;
    }
    // An unterminated last line is kOk, as is a blank first line; only a file without a single
    // byte is kEmpty.
    if (got == 0) {
      if (!any) result.status = FirstLine::Status::kEmpty;
      break;
    }
    any = true;
    const std::string_view part(chunk, static_cast<size_t>(got));
    const size_t end = part.find_first_of("\r\n");
    result.line.append(part.substr(0, end));
    if (end != std::string_view::npos) break;
    if (result.line.size() > limit) {
      result = failure(FirstLine::Status::kTooLong);
      break;
    }
  }
  close(fd);
  return result;
}

}  // namespace qb
