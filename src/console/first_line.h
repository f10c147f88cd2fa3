// The first line of a text file, as the file-cryptogram command takes it:
// without its line end (CR, LF or CR LF), read no further than needed and
// never more than a limit, so that /dev/zero or a gigabyte without a line
// end cannot exhaust memory.
#ifndef QB_CONSOLE_FIRST_LINE_H_
#define QB_CONSOLE_FIRST_LINE_H_

#include <atomic>
#include <cstddef>
#include <string>

namespace qb {

struct FirstLine {
  enum class Status {
    kOk,           // `line` holds the first line
    kEmpty,        // the file holds nothing
    kFailed,       // it cannot be opened or read; `error` gives the reason
    kTooLong,      // its first line is longer than the limit
    kInterrupted,  // the cancel flag was raised while opening or reading blocked
  };
  Status status = Status::kOk;
  std::string line;
  std::string error;
};

// A file that blocks (a FIFO without a writer, say) blocks here too, until
// a signal interrupts the wait and `cancel` is raised.
FirstLine readFirstLine(const std::string& path, size_t limit,
                        const std::atomic<bool>* cancel = nullptr);

}  // namespace qb

#endif  // QB_CONSOLE_FIRST_LINE_H_
