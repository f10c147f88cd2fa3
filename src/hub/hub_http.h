// The two requests a model's fetch makes of the hub, over HTTP(S) with
// libcurl: what the hub says of a file (its hash, size and commit), and the
// file's bytes from a given offset on.
#ifndef QB_HUB_HUB_HTTP_H_
#define QB_HUB_HUB_HTTP_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "hub/hub_answer.h"
#include "hub/hub_settings.h"

namespace qb {

// Asks the hub about `url` (a /resolve/ address), as the hub's client does:
// a HEAD request whose redirects within the hub (a renamed repository) are
// followed, while a redirect elsewhere (the file's store) is answer enough.
[[nodiscard]] FileAnswer askAboutFile(const HubSettings& settings, const std::string& url);

// Bytes so far and bytes in all of the file (-1 when unknown).
using DownloadProgress = std::function<void(int64_t done, int64_t total)>;

struct DownloadResult {
  bool ok = false;
  std::string error;
};

// Appends the bytes of `url` from `offset` on to `file` (positioned at
// `offset`), following redirects. When the server sends the whole file
// instead of the rest, the file is started again from its beginning.
[[nodiscard]] DownloadResult downloadFrom(const HubSettings& settings, const std::string& url,
                                          std::FILE* file, int64_t offset,
                                          const DownloadProgress& progress);

}  // namespace qb

#endif  // QB_HUB_HUB_HTTP_H_
