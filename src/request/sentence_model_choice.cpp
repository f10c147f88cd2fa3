#include "request/sentence_model_choice.h"

#include <filesystem>
#include <system_error>

#include "hub/model_cache.h"

namespace qb {

std::string loadChosenSentenceModel(const std::string& nameOrFolder, SentenceModel* model) {
  std::string folder = nameOrFolder;
  if (std::error_code ignored; !std::filesystem::is_directory(folder, ignored)) {
    const ModelFolder cached = findCachedModel(hubSettingsFromEnvironment(), folder);
    if (!cached.found()) return cached.error;
    folder = cached.folder.string();
  }
  return model->load(folder);
}

}  // namespace qb
