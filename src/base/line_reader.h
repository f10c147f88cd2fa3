// Reads text a line at a time. CR, LF and CR LF each end a line; the line end
// is not part of the line, and a last line without a line end still counts.
// Every byte other than CR and LF is kept as it is.
//
// After a CR the reader does not look ahead for an LF (on a console that
// would wait for the next line); it skips an LF that starts the next read.
//
// No line is kept whole beyond a limit, so that no input, however long its
// lines, can exhaust memory: past the limit the reader stops storing and
// passes over the rest of the line, up to its line end or the end of input.
#ifndef QB_BASE_LINE_READER_H_
#define QB_BASE_LINE_READER_H_

#include <cstddef>
#include <streambuf>
#include <string>

namespace qb {

// The longest line any part of the program takes: far above any real
// cryptogram, far below what could hurt.
inline constexpr size_t kLineLimit = size_t{1} << 20;

enum class LineStatus {
  kLine,     // a line, whole
  kTooLong,  // a line longer than the limit, passed over; nothing kept
  kEnd,      // the source holds no more characters
};

class LineReader {
 public:
  // REQUIRES: limit > 0.
  explicit LineReader(std::streambuf* source, size_t limit = kLineLimit)
      : source_(source), limit_(limit) {}

  // Reads the next line into *line, which is left empty unless the status
  // is kLine.
  LineStatus read(std::string* line);

 private:
  std::streambuf* source_;
  const size_t limit_;
  bool skipLineFeed_ = false;
};

// Why a line over the limit was not taken: "the line is too long (...)".
std::string lineTooLongReason(size_t limit = kLineLimit);
// The console's error line for it, in the program's voice.
std::string lineTooLongMessage(size_t limit = kLineLimit);

}  // namespace qb

#endif  // QB_BASE_LINE_READER_H_
