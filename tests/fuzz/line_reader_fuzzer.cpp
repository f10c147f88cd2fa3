// The line reader with a small limit, so that short inputs reach it: every
// line it gives back is whole and within the limit, every longer line is
// reported as too long, and together they are the input split at CR, LF
// and CR LF.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/line_reader.h"

namespace {

constexpr size_t kLimit = 16;

// The lines of a text by the plain rule: CR, LF and CR LF each end a line.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  qb::LineReader reader(in.rdbuf(), kLimit);
  std::string line;
  for (const std::string& expected : split(text)) {
    const qb::LineStatus status = reader.read(&line);
    if (expected.size() > kLimit) {
      if (status != qb::LineStatus::kTooLong || !line.empty()) std::abort();
    } else if (status != qb::LineStatus::kLine || line != expected) {
      std::abort();
    }
  }
  if (reader.read(&line) != qb::LineStatus::kEnd) std::abort();
  return 0;
}
