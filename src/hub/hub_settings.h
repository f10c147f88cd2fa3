// Where models come from and where they are kept, as the Hugging Face hub's
// own client reads it from the environment: the same variables, the same
// defaults, so that this program and that client share one cache.
#ifndef QB_HUB_HUB_SETTINGS_H_
#define QB_HUB_HUB_SETTINGS_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qb {

struct HubSettings {
  std::string endpoint = "https://huggingface.co";  // HF_ENDPOINT, no trailing slash
  std::filesystem::path cacheDir;                   // HF_HUB_CACHE, else $HF_HOME/hub
  std::string token;                                // HF_TOKEN, else the token file; "" for none
  bool offline = false;                             // HF_HUB_OFFLINE: never ask the hub
  bool progressBars = true;                         // not HF_HUB_DISABLE_PROGRESS_BARS
  std::string caBundle;  // REQUESTS_CA_BUNDLE, else CURL_CA_BUNDLE; "" for the system's
  // Seconds to wait for the hub: for the answer about a file (the ETag),
  // and for the next bytes of a download.
  long etagTimeoutSeconds = 10;      // HF_HUB_ETAG_TIMEOUT
  long downloadTimeoutSeconds = 10;  // HF_HUB_DOWNLOAD_TIMEOUT
};

// Looks a variable up: its value, or nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The settings the variables give:
//   HF_ENDPOINT; HF_HOME (default $XDG_CACHE_HOME/huggingface, else
//   ~/.cache/huggingface); HF_HUB_CACHE, or the older HUGGINGFACE_HUB_CACHE
//   (default $HF_HOME/hub); HF_TOKEN, or the older HUGGING_FACE_HUB_TOKEN,
//   else the file HF_TOKEN_PATH names (default $HF_HOME/token), none under
//   HF_HUB_DISABLE_IMPLICIT_TOKEN; HF_HUB_OFFLINE and
//   HF_HUB_DISABLE_PROGRESS_BARS, true for 1, ON, YES or TRUE in any case;
//   HF_HUB_ETAG_TIMEOUT and HF_HUB_DOWNLOAD_TIMEOUT in seconds (a value that
//   is not a positive number keeps the default of 10); the certificates
//   REQUESTS_CA_BUNDLE or CURL_CA_BUNDLE name, as the client's HTTP library
//   takes them.
// HF_HUB_DISABLE_XET needs nothing: files are always fetched whole over
// HTTPS, never through Xet's chunk protocol.
[[nodiscard]] HubSettings hubSettingsFrom(const EnvironmentLookup& lookup);
// The same from this process's environment.
[[nodiscard]] HubSettings hubSettingsFromEnvironment();

}  // namespace qb

#endif  // QB_HUB_HUB_SETTINGS_H_
