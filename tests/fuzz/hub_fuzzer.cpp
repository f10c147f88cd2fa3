// What the hub and the user hand the downloader: a model's name, and the
// headers of the hub's answer. A name taken stays inside the cache; an
// answer taken names only plain files (blobs/ETAG, snapshots/COMMIT).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hub/hub_answer.h"
#include "hub/model_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    if (qb::modelNameProblem(text).empty()) {
      const std::filesystem::path folder = qb::repoFolder("/cache", text);
      if (folder.parent_path() != "/cache" || !folder.filename().string().starts_with("models--") ||
          folder.filename().string().find('/') != std::string::npos) {
        std::abort();
      }
    }
    return 0;
  }
  // Header lines, one a line; the first byte picks the status.
  qb::ResponseHeaders headers;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    headers.take(text.substr(start, end - start + 1));
  }
  constexpr long kStatuses[] = {200, 302, 307, 401, 403, 404, 416, 500};
  const qb::FileAnswer answer = qb::answerFrom(kStatuses[(data[0] >> 1) % 8], headers);
  if (answer.size < -1) std::abort();
  if (qb::answerProblem(answer).empty()) {
    for (const std::string& name : {answer.etag, answer.commit}) {
      if (name.empty() || name.find('/') != std::string::npos || name.front() == '.') std::abort();
    }
  }
  return 0;
}
