#include "hub/hub_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qb {

namespace {

bool truthy(const std::optional<std::string>& value) {
  if (!value) return false;
  std::string upper = *value;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper == "1" || upper == "ON" || upper == "YES" || upper == "TRUE";
}

// A set, non-empty value.
std::optional<std::string> given(const EnvironmentLookup& lookup, const char* name) {
  std::optional<std::string> value = lookup(name);
  if (value && value->empty()) value.reset();
  return value;
}

long seconds(const std::optional<std::string>& value, long fallback) {
  if (!value) return fallback;
  // The official client reads a float; whole seconds are what libcurl takes.
  double number = 0;
  const char* end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, number);
  if (error != std::errc() || stop != end || !(number > 0)) return fallback;
  constexpr double kLongest = 1e15;  // far beyond any wait, and within a long
  return static_cast<long>(std::min(number, kLongest) + 0.999);
}

std::string trimmed(std::string text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  return text;
}

std::string tokenFrom(const EnvironmentLookup& lookup, const std::filesystem::path& home) {
  if (truthy(lookup("HF_HUB_DISABLE_IMPLICIT_TOKEN"))) return "";
  if (auto token = given(lookup, "HF_TOKEN")) return trimmed(*token);
  if (auto token = given(lookup, "HUGGING_FACE_HUB_TOKEN")) return trimmed(*token);
  const std::optional<std::string> path = given(lookup, "HF_TOKEN_PATH");
  std::ifstream file(path ? std::filesystem::path(*path) : home / "token");
  return trimmed(std::string(std::istreambuf_iterator<char>(file), {}));
}

}  // namespace

HubSettings hubSettingsFrom(const EnvironmentLookup& lookup) {
  HubSettings settings;
  if (auto endpoint = given(lookup, "HF_ENDPOINT")) {
    while (endpoint->ends_with('/')) endpoint->pop_back();
    settings.endpoint = *endpoint;
  }
  std::filesystem::path home;
  if (auto value = given(lookup, "HF_HOME")) {
    home = *value;
  } else if (auto xdg = given(lookup, "XDG_CACHE_HOME")) {
    home = std::filesystem::path(*xdg) / "huggingface";
  } else {
    home = std::filesystem::path(given(lookup, "HOME").value_or("/")) / ".cache" / "huggingface";
  }
  if (auto cache = given(lookup, "HF_HUB_CACHE")) {
    settings.cacheDir = *cache;
  } else if (auto old = given(lookup, "HUGGINGFACE_HUB_CACHE")) {
    settings.cacheDir = *old;
  } else {
    settings.cacheDir = home / "hub";
  }
  settings.token = tokenFrom(lookup, home);
  settings.offline = truthy(lookup("HF_HUB_OFFLINE"));
  settings.progressBars = !truthy(lookup("HF_HUB_DISABLE_PROGRESS_BARS"));
  settings.caBundle =
      given(lookup, "REQUESTS_CA_BUNDLE").value_or(given(lookup, "CURL_CA_BUNDLE").value_or(""));
  settings.etagTimeoutSeconds = seconds(given(lookup, "HF_HUB_ETAG_TIMEOUT"), 10);
  settings.downloadTimeoutSeconds = seconds(given(lookup, "HF_HUB_DOWNLOAD_TIMEOUT"), 10);
  return settings;
}

HubSettings hubSettingsFromEnvironment() {
  return hubSettingsFrom([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace qb
