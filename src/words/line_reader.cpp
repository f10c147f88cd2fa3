#include "words/line_reader.h"

namespace qb {

namespace {
constexpr int kEof = std::char_traits<char>::eof();
}

bool LineReader::readLine(std::string* line) {
  line->clear();
  int c = source_->sbumpc();
  if (skipLineFeed_) {
    skipLineFeed_ = false;
    if (c == '\n') c = source_->sbumpc();
  }
  if (c == kEof) return false;
  while (c != kEof && c != '\n' && c != '\r') {
    line->push_back(static_cast<char>(c));
    c = source_->sbumpc();
  }
  if (c == '\r') skipLineFeed_ = true;
  return true;
}

}  // namespace qb
