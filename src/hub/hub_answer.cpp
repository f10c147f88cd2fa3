#include "hub/hub_answer.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qb {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string bareEtag(std::string_view etag) {
  if (etag.starts_with("W/")) etag.remove_prefix(2);
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') {
    etag = etag.substr(1, etag.size() - 2);
  }
  return std::string(etag);
}

int64_t byteCount(std::string_view text) {
  int64_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

}  // namespace

void ResponseHeaders::take(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    *this = ResponseHeaders();
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string name(trimmed(line.substr(0, colon)));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string value(trimmed(line.substr(colon + 1)));
  if (name == "etag") etag = value;
  if (name == "x-linked-etag") linkedEtag = value;
  if (name == "x-repo-commit") commit = value;
  if (name == "x-linked-size") linkedSize = value;
  if (name == "content-length") contentLength = value;
  if (name == "location") location = value;
}

FileAnswer answerFrom(long statusCode, const ResponseHeaders& headers) {
  FileAnswer answer;
  answer.statusCode = statusCode;
  answer.commit = headers.commit;
  answer.etag = bareEtag(headers.linkedEtag.empty() ? headers.etag : headers.linkedEtag);
  answer.size = byteCount(headers.linkedSize.empty() ? headers.contentLength : headers.linkedSize);
  if (statusCode == 200 || (statusCode >= 300 && statusCode < 400)) {
    answer.kind = FileAnswer::Kind::kFound;
  } else if (statusCode == 404 && !answer.commit.empty()) {
    answer.kind = FileAnswer::Kind::kNoSuchFile;
  } else if (statusCode == 401 || statusCode == 403 || statusCode == 404) {
    answer.kind = FileAnswer::Kind::kRefused;
  } else {
    answer.kind = FileAnswer::Kind::kFailed;
    answer.error = "HTTP " + std::to_string(statusCode);
  }
  return answer;
}

bool isCommitId(std::string_view commit) {
  return commit.size() == 40 && std::all_of(commit.begin(), commit.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string answerProblem(const FileAnswer& answer) {
  if (answer.commit.empty() || answer.etag.empty()) return "the answer has no commit or no ETag";
  if (!isCommitId(answer.commit)) return "the answer names no commit (" + answer.commit + ")";
  const bool plainName = answer.etag.size() <= 128 && answer.etag.front() != '.' &&
                         std::all_of(answer.etag.begin(), answer.etag.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                  (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
                         });
  if (!plainName) return "the answer's ETag is no file name (" + answer.etag + ")";
  return "";
}

}  // namespace qb
