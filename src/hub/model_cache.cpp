#include "hub/model_cache.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "hub/hub_answer.h"

namespace qb {

namespace {

bool nameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

bool isFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);  // through the link
}

std::string readRef(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::string text(std::istreambuf_iterator<char>(file), {});
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::string modelNameProblem(std::string_view name) {
  std::string quoted = "\"";
  quoted.append(name).append("\"");
  if (name.empty() || name.size() > 96) {
    return quoted + " is no model name (ORG/NAME, at most 96 characters)";
  }
  const size_t slash = name.find('/');
  const std::string_view org = slash == std::string_view::npos ? "" : name.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto wellFormed = [](std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
      if (!nameCharacter(c)) return false;
    }
    return part.front() != '-' && part.front() != '.' && part.back() != '-' && part.back() != '.' &&
           part.find("--") == std::string_view::npos && part.find("..") == std::string_view::npos;
  };
  if ((slash != std::string_view::npos && !wellFormed(org)) || !wellFormed(rest) ||
      name.ends_with(".git")) {
    return quoted + " is no model name (ORG/NAME, of letters, digits, '-', '_' and '.')";
  }
  return "";
}

std::filesystem::path repoFolder(const std::filesystem::path& cacheDir, std::string_view name) {
  std::string folder = "models--";
  for (char c : name) {
    if (c == '/') {
      folder += "--";
    } else {
      folder += c;
    }
  }
  return cacheDir / folder;
}

bool holdsWholeModel(const std::filesystem::path& snapshot) {
  const bool tokenizer = (isFile(snapshot / "vocab.json") && isFile(snapshot / "merges.txt")) ||
                         isFile(snapshot / "tokenizer.json");
  return isFile(snapshot / "config.json") && isFile(snapshot / "model.safetensors") && tokenizer;
}

Status findCachedModel(const HubSettings& settings, std::string_view name,
                       std::filesystem::path* folder, std::string_view revision) {
  folder->clear();
  if (std::string problem = modelNameProblem(name); !problem.empty()) {
    return Status::InvalidArgument(problem);
  }
  const std::filesystem::path repo = repoFolder(settings.cacheDir, name);
  const std::string fetch = " (quillenbrooke fetch-model " + std::string(name) + " fetches it)";
  std::string commit(revision);
  if (!isCommitId(revision) || !std::filesystem::exists(repo / "snapshots" / commit)) {
    commit = readRef(repo / "refs" / revision);
  }
  if (!isCommitId(commit)) {
    return Status::NotFound(std::string(name) + " is not in the cache " +
                            settings.cacheDir.string() + fetch);
  }
  const std::filesystem::path snapshot = repo / "snapshots" / commit;
  if (!holdsWholeModel(snapshot)) {
    return Status::NotFound("the cache " + settings.cacheDir.string() + " holds only part of " +
                            std::string(name) + fetch);
  }
  *folder = snapshot;
  return {};
}

}  // namespace qb
