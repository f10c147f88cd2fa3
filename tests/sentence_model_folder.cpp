#include "tests/sentence_model_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace qb::testing {

namespace fs = std::filesystem;

namespace {

fs::path hubCache() {
  if (const char* cache = std::getenv("HF_HUB_CACHE"); cache && *cache) return cache;
  if (const char* home = std::getenv("HF_HOME"); home && *home) return fs::path(home) / "hub";
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "") / ".cache" / "huggingface" / "hub";
}

}  // namespace

std::string testSentenceModelFolder() {
  std::string name = kTestSentenceModel;
  for (size_t at = name.find('/'); at != std::string::npos; at = name.find('/')) {
    name.replace(at, 1, "--");
  }
  const fs::path repo = hubCache() / ("models--" + name);
  std::ifstream ref(repo / "refs" / "main");
  std::string commit;
  if (!(ref >> commit)) return {};
  const fs::path snapshot = repo / "snapshots" / commit;
  std::error_code error;
  if (!fs::exists(snapshot / "model.safetensors", error)) return {};
  return snapshot.string();
}

const Gpt2Model* testSentenceModel(std::string* error) {
  static const auto loaded = [] {
    auto result = std::make_pair(std::make_unique<Gpt2Model>(), std::string());
    const std::string folder = testSentenceModelFolder();
    if (folder.empty()) {
      result.second = std::string(kTestSentenceModel) + " is not in the Hugging Face cache " +
                      hubCache().string() + "; fetch it with `quillenbrooke fetch-model " +
                      kTestSentenceModel + "` or huggingface_hub's snapshot_download";
    } else {
      result.second = result.first->load(folder).message();
    }
    if (!result.second.empty()) result.first.reset();
    return result;
  }();
  if (error) *error = loaded.second;
  return loaded.first.get();
}

}  // namespace qb::testing
