#include "hub/hub_http.h"

#include <unistd.h>

#include "hub/curl_library.h"
#include "version.h"

namespace qb {

namespace {

static_assert(CURL_ERROR_SIZE <= 256, "HubConnection's error buffer is too small");

// Why a request could not even begin.
const char* startFailure() {
  return curl::available() ? "libcurl could not start" : curl::easyStrerror(CURLE_FAILED_INIT);
}

// Hands each header line libcurl receives to the response's headers.
size_t takeHeader(char* data, size_t size, size_t count, void* headers) {
  static_cast<ResponseHeaders*>(headers)->take(std::string_view(data, size * count));
  return size * count;
}

// The address a relative redirect names, on the host of `url`.
std::string onSameHost(const std::string& url, const std::string& location) {
  const size_t scheme = url.find("://");
  const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return url.substr(0, path) + location;
}

// Where the bytes of a download go, and what it has seen of them.
struct Sink {
  std::FILE* file;
  int64_t offset;
  CURL* curl;
  bool checked = false;  // whether the response's status was looked at
  bool failedWrite = false;

  static size_t write(char* data, size_t size, size_t count, void* self) {
    auto& sink = *static_cast<Sink*>(self);
    if (!sink.checked) {
      sink.checked = true;
      long status = 0;
      curl::getinfoLong(sink.curl, CURLINFO_RESPONSE_CODE, &status);
      if (status == 200 && sink.offset > 0) {
        // The whole file came instead of its rest: start over.
        if (std::fflush(sink.file) != 0 || ftruncate(fileno(sink.file), 0) != 0 ||
            std::fseek(sink.file, 0, SEEK_SET) != 0) {
          sink.failedWrite = true;
          return 0;
        }
        sink.offset = 0;
      }
    }
    if (std::fwrite(data, size, count, sink.file) != count) {
      sink.failedWrite = true;
      return 0;
    }
    return size * count;
  }
};

struct Reporter {
  const DownloadProgress* progress;
  const Sink* sink;

  static int report(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    const auto& reporter = *static_cast<Reporter*>(self);
    if (*reporter.progress && reporter.sink->checked) {
      const int64_t base = reporter.sink->offset;
      (*reporter.progress)(base + now, total > 0 ? base + total : -1);
    }
    return 0;
  }
};

}  // namespace

HubConnection::HubConnection(const HubSettings& settings)
    : settings_(settings), curl_(curl::easyInit()) {}

HubConnection::~HubConnection() {
  curl::slistFreeAll(static_cast<curl_slist*>(headers_));
  if (curl_ != nullptr) curl::easyCleanup(static_cast<CURL*>(curl_));
}

bool HubConnection::prepare(const std::string& url, long timeoutSeconds, bool askOnly) {
  CURL* c = static_cast<CURL*>(curl_);
  if (c == nullptr) return false;
  curl::easyReset(c);  // forgets the last request's options, keeps its connections
  curl::slistFreeAll(static_cast<curl_slist*>(headers_));
  curl_slist* headers = nullptr;
  // The file's hash must be the stored file's, never a compressed copy's.
  if (askOnly) headers = curl::slistAppend(headers, "Accept-Encoding: identity");
  if (!settings_.token.empty()) {
    // libcurl sends it to the hub only, never on to another host a redirect names.
    headers = curl::slistAppend(headers, ("Authorization: Bearer " + settings_.token).c_str());
  }
  headers_ = headers;
  errorBuffer_[0] = '\0';
  curl::setoptString(c, CURLOPT_URL, url.c_str());
  curl::setoptList(c, CURLOPT_HTTPHEADER, headers);
  curl::setoptString(c, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl::setoptString(c, CURLOPT_USERAGENT, "quillenbrooke/" QB_VERSION);
  curl::setoptLong(c, CURLOPT_NOSIGNAL, 1L);
  curl::setoptString(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl::setoptString(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (!settings_.caBundle.empty()) {
    curl::setoptString(c, CURLOPT_CAINFO, settings_.caBundle.c_str());
  }
  // As the hub's client waits: for the connection, and then for each next
  // bytes, not for the whole transfer.
  curl::setoptLong(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl::setoptLong(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl::setoptLong(c, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
  return true;
}

std::string HubConnection::failure(int code) const {
  return errorBuffer_[0] != '\0' ? errorBuffer_ : curl::easyStrerror(static_cast<CURLcode>(code));
}

FileAnswer HubConnection::askAboutFile(const std::string& url) {
  std::string at = url;
  for (int redirects = 0;; ++redirects) {
    FileAnswer answer;
    if (!prepare(at, settings_.etagTimeoutSeconds, true)) {
      answer.error = startFailure();
      return answer;
    }
    CURL* c = static_cast<CURL*>(curl_);
    ResponseHeaders response;
    curl::setoptLong(c, CURLOPT_NOBODY, 1L);
    curl::setoptWrite(c, CURLOPT_HEADERFUNCTION, &takeHeader);
    curl::setoptPointer(c, CURLOPT_HEADERDATA, &response);
    const CURLcode code = curl::easyPerform(c);
    if (code != CURLE_OK) {
      answer.kind = FileAnswer::Kind::kUnreachable;
      answer.error = failure(code);
      return answer;
    }
    long status = 0;
    curl::getinfoLong(c, CURLINFO_RESPONSE_CODE, &status);
    const bool redirect = status >= 300 && status < 400;
    if (redirect && response.location.starts_with('/') && !response.location.starts_with("//") &&
        redirects < 5) {
      at = onSameHost(at, response.location);
      continue;
    }
    return answerFrom(status, response);
  }
}

Status HubConnection::downloadFrom(const std::string& url, std::FILE* file, int64_t offset,
                                   const DownloadProgress& progress) {
  if (!prepare(url, settings_.downloadTimeoutSeconds, false)) {
    return Status::IoError(startFailure());
  }
  CURL* c = static_cast<CURL*>(curl_);
  Sink sink{file, offset, c};
  Reporter reporter{&progress, &sink};
  curl::setoptLong(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl::setoptLong(c, CURLOPT_MAXREDIRS, 10L);
  curl::setoptLong(c, CURLOPT_FAILONERROR, 1L);
  const std::string range = std::to_string(offset) + "-";
  if (offset > 0) curl::setoptString(c, CURLOPT_RANGE, range.c_str());
  curl::setoptWrite(c, CURLOPT_WRITEFUNCTION, &Sink::write);
  curl::setoptPointer(c, CURLOPT_WRITEDATA, &sink);
  curl::setoptLong(c, CURLOPT_NOPROGRESS, 0L);
  curl::setoptProgress(c, CURLOPT_XFERINFOFUNCTION, &Reporter::report);
  curl::setoptPointer(c, CURLOPT_XFERINFODATA, &reporter);
  const CURLcode code = curl::easyPerform(c);
  if (std::fflush(file) != 0 || sink.failedWrite) return Status::IoError("cannot write the file");
  if (code != CURLE_OK) return Status::IoError(failure(code));
  return {};
}

}  // namespace qb
