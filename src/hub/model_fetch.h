// Fetching a model from the hub into its cache (see model_cache.h), as the
// hub's client does: each file into blobs/ETAG.incomplete, resumed from
// where a broken download stopped, checked against the hub's hash, then
// renamed to blobs/ETAG and linked from the snapshot; refs/main last.
#ifndef QB_HUB_MODEL_FETCH_H_
#define QB_HUB_MODEL_FETCH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "hub/hub_settings.h"
#include "hub/model_cache.h"

namespace qb {

// Told how a fetch goes, to show it; the fetch itself never prints.
class FetchProgress {
 public:
  virtual ~FetchProgress() = default;
  // A file's bytes are to be fetched: `size` in all (-1 unknown), `done`
  // already there from a broken download.
  virtual void started(std::string_view file, int64_t done, int64_t size) = 0;
  virtual void advanced(int64_t done, int64_t size) = 0;
  virtual void finished(std::string_view file) = 0;
};

struct FetchedModel {
  std::filesystem::path folder;  // the snapshot that holds it
  // Said to the user beside a folder found: that the hub could not be
  // reached and the cache's copy is given instead.
  std::string notice;
};

// Fetches the files of model `name` (kModelFiles) at the head of its main
// branch, those already in the cache excepted. Offline, or when the hub
// cannot be reached at all, gives the cache's copy if it has a whole one.
// On failure, nothing half fetched is linked from a snapshot; a broken
// download stays in its .incomplete file for the next fetch to resume.
// Sets *fetched; on failure says why in one line, and *fetched is empty.
[[nodiscard]] Status fetchModel(const HubSettings& settings, std::string_view name,
                                FetchProgress& progress, FetchedModel* fetched);

}  // namespace qb

#endif  // QB_HUB_MODEL_FETCH_H_
