#include "base/line_reader.h"

namespace qb {

namespace {
constexpr int kEof = std::char_traits<char>::eof();
}

LineStatus LineReader::read(std::string* line) {
  line->clear();
  int c = source_->sbumpc();
  if (skipLineFeed_) {
    skipLineFeed_ = false;
    if (c == '\n') c = source_->sbumpc();
  }
  if (c == kEof) return LineStatus::kEnd;
  bool tooLong = false;
  while (c != kEof && c != '\n' && c != '\r') {
    if (!tooLong) {
      if (line->size() < limit_) {
        line->push_back(static_cast<char>(c));
      } else {
        tooLong = true;
        std::string().swap(*line);  // give the memory back now
      }
    }
    c = source_->sbumpc();
  }
  if (c == '\r') skipLineFeed_ = true;
  return tooLong ? LineStatus::kTooLong : LineStatus::kLine;
}

std::string lineTooLongReason(size_t limit) {
  return "the line is too long (more than " + std::to_string(limit) + " characters)";
}

std::string lineTooLongMessage(size_t limit) { return "Error: " + lineTooLongReason(limit) + "."; }

}  // namespace qb
