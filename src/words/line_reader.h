// Reads text a line at a time. CR, LF and CR LF each end a line; the line end
// is not part of the line, and a last line without a line end still counts.
// Every byte other than CR and LF is kept as it is.
//
// After a CR the reader does not look ahead for an LF (on a console that
// would wait for the next line); it skips an LF that starts the next read.
#ifndef QB_WORDS_LINE_READER_H_
#define QB_WORDS_LINE_READER_H_

#include <cstddef>
#include <streambuf>
#include <string>

namespace qb {

class LineReader {
 public:
  explicit LineReader(std::streambuf* source) : source_(source) {}

  // Reads the next line into *line. Returns false, leaving *line empty, when
  // the source holds no more characters.
  bool readLine(std::string* line);

 private:
  std::streambuf* source_;
  bool skipLineFeed_ = false;
};

}  // namespace qb

#endif  // QB_WORDS_LINE_READER_H_
