// The two requests a model's fetch makes of the hub, over HTTP(S) with
// libcurl: what the hub says of a file (its hash, size and commit), and the
// file's bytes from a given offset on. One connection serves them all, as
// long as the hub keeps it open.
#ifndef QB_HUB_HUB_HTTP_H_
#define QB_HUB_HUB_HTTP_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "base/status.h"
#include "hub/hub_answer.h"
#include "hub/hub_settings.h"

namespace qb {

// Bytes so far and bytes in all of the file (-1 when unknown).
using DownloadProgress = std::function<void(int64_t done, int64_t total)>;

class HubConnection {
 public:
  // REQUIRES: settings outlives the connection.
  explicit HubConnection(const HubSettings& settings);
  ~HubConnection();
  HubConnection(const HubConnection&) = delete;
  HubConnection& operator=(const HubConnection&) = delete;

  // Asks the hub about `url` (a /resolve/ address), as the hub's client
  // does: a HEAD request whose redirects within the hub (a renamed
  // repository) are followed, while a redirect elsewhere (the file's store)
  // is answer enough.
  [[nodiscard]] FileAnswer askAboutFile(const std::string& url);

  // Appends the bytes of `url` from `offset` on to `file` (positioned at
  // `offset`), following redirects. When the server sends the whole file
  // instead of the rest, the file is started again from its beginning.
  // On failure says why in one line (IoError).
  [[nodiscard]] Status downloadFrom(const std::string& url, std::FILE* file, int64_t offset,
                                    const DownloadProgress& progress);

 private:
  // The handle set up for a request to `url`, with what every request
  // carries; false when libcurl cannot start.
  bool prepare(const std::string& url, long timeoutSeconds, bool askOnly);
  [[nodiscard]] std::string failure(int code) const;

  const HubSettings& settings_;
  void* curl_;                  // CURL*, kept so that its connections are
  void* headers_ = nullptr;     // curl_slist* of the request's headers
  char errorBuffer_[256] = "";  // CURL_ERROR_SIZE
};

}  // namespace qb

#endif  // QB_HUB_HUB_HTTP_H_
