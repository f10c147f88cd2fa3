// Models in the Hugging Face hub's cache, laid out as its official client
// lays them out, so that either finds what the other fetched:
//
//   CACHE/models--ORG--NAME/blobs/ETAG             each file's bytes, named by its hash
//   CACHE/models--ORG--NAME/refs/main              the commit that main stands at
//   CACHE/models--ORG--NAME/snapshots/COMMIT/FILE  -> ../../blobs/ETAG
//
// A blob is put in place only whole and checked, and a snapshot links only
// such blobs, so a model found here is never a half-fetched one.
#ifndef QB_HUB_MODEL_CACHE_H_
#define QB_HUB_MODEL_CACHE_H_

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "hub/hub_settings.h"

namespace qb {

// The sentence model fetched when none is named.
inline constexpr const char* kDefaultModelName = "distilbert/distilgpt2";

// The files of a GPT-2 model as the hub ships it; the others are fetched
// when the model has them.
struct ModelFile {
  const char* name;
  bool required;
};
inline constexpr ModelFile kModelFiles[] = {
    {"config.json", true},
    {"model.safetensors", true},
    {"vocab.json", false},
    {"merges.txt", false},
    {"tokenizer.json", false},
    {"tokenizer_config.json", false},
    {"generation_config.json", false},
};

// Why `name` is no model name the hub takes ("" when it is one): ORG/NAME
// or a bare NAME, of letters, digits, '-', '_' and '.', at most 96 long,
// without "--" or "..", as the hub's client checks them.
[[nodiscard]] std::string modelNameProblem(std::string_view name);

// The model's folder in the cache, models--ORG--NAME.
// REQUIRES: modelNameProblem(name) is "".
[[nodiscard]] std::filesystem::path repoFolder(const std::filesystem::path& cacheDir,
                                               std::string_view name);

// Whether a snapshot holds a whole model: the configuration, the weights,
// and a tokenizer (vocab.json with merges.txt, or tokenizer.json).
[[nodiscard]] bool holdsWholeModel(const std::filesystem::path& snapshot);

// The folder of model `name` at `revision` (a branch or tag the cache has a
// ref for, or a commit), as fetched before by this program or by the hub's
// client; never asks the hub. Sets *folder to it; on failure says why in
// one line (InvalidArgument for a name the hub does not take, NotFound for a
// model the cache does not hold whole), and *folder is empty.
[[nodiscard]] Status findCachedModel(const HubSettings& settings, std::string_view name,
                                     std::filesystem::path* folder,
                                     std::string_view revision = "main");

}  // namespace qb

#endif  // QB_HUB_MODEL_CACHE_H_
