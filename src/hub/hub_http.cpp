#include "hub/hub_http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "version.h"

namespace qb {

namespace {

void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Headers = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Hands each header line libcurl receives to the response's headers.
size_t takeHeader(char* data, size_t size, size_t count, void* headers) {
  static_cast<ResponseHeaders*>(headers)->take(std::string_view(data, size * count));
  return size * count;
}

// A handle with what every request to the hub carries: who asks, the
// token, the CA bundle the environment names, the time to wait.
Easy hubHandle(const HubSettings& settings, const std::string& url, long timeoutSeconds,
               Headers& headers, char* errorBuffer) {
  initialiseCurl();
  Easy curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return curl;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "quillenbrooke/" QB_VERSION);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (!settings.caBundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.caBundle.c_str());
  // As the hub's client waits: for the connection, and then for each next
  // bytes, not for the whole transfer.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
  if (!settings.token.empty()) {
    // libcurl sends it to the hub only, never on to another host a redirect names.
    const std::string authorization = "Authorization: Bearer " + settings.token;
    headers.reset(curl_slist_append(headers.release(), authorization.c_str()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  return curl;
}

std::string failure(CURLcode code, const char* errorBuffer) {
  return errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
}

// The address a relative redirect names, on the host of `url`.
std::string onSameHost(const std::string& url, const std::string& location) {
  const size_t scheme = url.find("://");
  const size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return url.substr(0, path) + location;
}

}  // namespace

FileAnswer askAboutFile(const HubSettings& settings, const std::string& url) {
  FileAnswer answer;
  std::string at = url;
  for (int redirects = 0;; ++redirects) {
    char errorBuffer[CURL_ERROR_SIZE] = "";
    Headers headers(nullptr, &curl_slist_free_all);
    // The file's hash must be the stored file's, never a compressed copy's.
    headers.reset(curl_slist_append(nullptr, "Accept-Encoding: identity"));
    const Easy curl = hubHandle(settings, at, settings.etagTimeoutSeconds, headers, errorBuffer);
    if (!curl) return {FileAnswer::Kind::kFailed, 0, "", "", -1, "libcurl could not start"};
    ResponseHeaders response;
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, &takeHeader);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &response);
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
      answer.kind = FileAnswer::Kind::kUnreachable;
      answer.error = failure(code, errorBuffer);
      return answer;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.statusCode);
    const bool redirect = answer.statusCode >= 300 && answer.statusCode < 400;
    if (redirect && response.location.starts_with('/') && !response.location.starts_with("//") &&
        redirects < 5) {
      at = onSameHost(at, response.location);
      continue;
    }
    answer = answerFrom(answer.statusCode, response);
    return answer;
  }
}

namespace {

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
      curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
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
  Sink* sink;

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

DownloadResult downloadFrom(const HubSettings& settings, const std::string& url, std::FILE* file,
                            int64_t offset, const DownloadProgress& progress) {
  char errorBuffer[CURL_ERROR_SIZE] = "";
  Headers headers(nullptr, &curl_slist_free_all);
  const Easy curl = hubHandle(settings, url, settings.downloadTimeoutSeconds, headers, errorBuffer);
  if (!curl) return {false, "libcurl could not start"};
  CURL* c = curl.get();
  Sink sink{file, offset, c};
  Reporter reporter{&progress, &sink};
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  const std::string range = std::to_string(offset) + "-";
  if (offset > 0) curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Sink::write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Reporter::report);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &reporter);
  const CURLcode code = curl_easy_perform(c);
  if (std::fflush(file) != 0 || sink.failedWrite) return {false, "cannot write the file"};
  if (code != CURLE_OK) return {false, failure(code, errorBuffer)};
  return {true, ""};
}

}  // namespace qb
