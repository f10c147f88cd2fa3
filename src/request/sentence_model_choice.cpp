#include "request/sentence_model_choice.h"

#include <filesystem>
#include <system_error>

#include "hub/model_cache.h"

namespace qb {

Status loadChosenSentenceModel(const std::string& nameOrFolder, SentenceModel* model) {
  std::string folder = nameOrFolder;
  if (std::error_code ignored; !std::filesystem::is_directory(folder, ignored)) {
    std::filesystem::path cached;
    if (Status found = findCachedModel(hubSettingsFromEnvironment(), folder, &cached);
        !found.ok()) {
      return found;
    }
    folder = cached.string();
  }
  return model->load(folder);
}

}  // namespace qb
