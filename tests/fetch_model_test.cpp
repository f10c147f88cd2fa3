// End-to-end: `quillenbrooke fetch-model` run as a shell runs it, against a
// fake hub on loopback, and once against the real hub, which puts the
// default model where the hub's client and the ranking look for it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "hub/file_hash.h"
#include "hub/hub_settings.h"
#include "hub/model_cache.h"
#include "tests/fake_hub.h"
#include "tests/process.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// The program run with these variables added to the environment.
ProgramRun fetchModel(const std::vector<std::string>& variables,
                      const std::vector<std::string>& arguments) {
  static const TempFolder folder;
  std::vector<std::string> command = variables;
  command.push_back(QB_PROGRAM_PATH);
  command.push_back("fetch-model");
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runCommand("/usr/bin/env", command, folder.path().string());
}

std::string oneLine(const fs::path& path) { return path.string() + "\n"; }

TEST(FetchModel, PrintsTheFolderOfTheModelItFetched) {
  FakeHub hub;
  hub.addModel("org/tiny");
  const TempFolder cache;
  const std::vector<std::string> variables = {"HF_ENDPOINT=" + hub.endpoint(),
                                              "HF_HUB_CACHE=" + cache.path().string()};
  const ProgramRun run = fetchModel(variables, {"org/tiny"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no progress off a terminal
  const fs::path folder = repoFolder(cache.path(), "org/tiny") / "snapshots" / FakeHub::kCommit;
  EXPECT_EQ(run.out, oneLine(folder));
  EXPECT_TRUE(holdsWholeModel(folder));

  // Offline, it is found where the first run put it.
  std::vector<std::string> offline = variables;
  offline.push_back("HF_HUB_OFFLINE=1");
  const ProgramRun again = fetchModel(offline, {"org/tiny"});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.out, oneLine(folder));
}

TEST(FetchModel, AFailureIsOneLineAndStatusTwo) {
  FakeHub hub;
  FakeHub::File weights{std::string(100000, 'w'), true};
  weights.cutAfter = 1000;
  hub.addRepo(
      "org/broken",
      {{"config.json", {"{}"}}, {"model.safetensors", weights}, {"tokenizer.json", {"{}"}}});
  const TempFolder cache;
  const std::string endpoint = "HF_ENDPOINT=" + hub.endpoint();
  const std::string inCache = "HF_HUB_CACHE=" + cache.path().string();
  struct Case {
    std::vector<std::string> variables;
    std::string name;
    std::string says;
  };
  const Case failures[] = {
      {{endpoint, inCache}, "org/broken", "quillenbrooke: org/broken/model.safetensors: "},
      {{endpoint, inCache},
       "org/absent",
       "quillenbrooke: the hub " + hub.endpoint() + " has no model org/absent"},
      {{endpoint, inCache, "HF_HUB_OFFLINE=1"}, "org/broken", "quillenbrooke: offline"},
      {{endpoint, inCache}, "not/a/name", "quillenbrooke: \"not/a/name\" is no model name"},
  };
  for (const Case& c : failures) {
    const ProgramRun run = fetchModel(c.variables, {c.name});
    EXPECT_EQ(run.exitStatus, 2) << c.name;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(c.says)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(FetchModel, ShowsProgressOnATerminal) {
  FakeHub hub;
  hub.addModel("org/tiny");
  const TempFolder cache;
  // Half the weights left by a broken download: their progress shows at once.
  const FakeHub::File weights(FakeHub::tinyWeights(), true);
  const fs::path blobs = repoFolder(cache.path(), "org/tiny") / "blobs";
  fs::create_directories(blobs);
  std::ofstream(blobs / (FakeHub::etagOf(weights) + ".incomplete"), std::ios::binary)
      << weights.content.substr(0, 150000);
  Child child =
      Child::onTerminal("/usr/bin/env", cache.path().string(),
                        {"HF_ENDPOINT=" + hub.endpoint(), "HF_HUB_CACHE=" + cache.path().string(),
                         QB_PROGRAM_PATH, "fetch-model", "org/tiny"});
  EXPECT_EQ(child.wait(60000), 0) << child.output();
  const std::string screen = terminalScreen(child.output());
  EXPECT_NE(child.output().find("model.safetensors [###############...............]  50%  0.1 of "
                                "0.3 MB"),
            std::string::npos)
      << child.output();
  EXPECT_NE(screen.find(FakeHub::kCommit), std::string::npos) << screen;
}

// The one real download: the default model from the hub these machines
// reach, into the standard cache (HF_HUB_CACHE or ~/.cache/huggingface/hub),
// where the sentence model's tests find it.
TEST(FetchModel, FetchesTheDefaultModelFromTheHub) {
  const ProgramRun run = fetchModel({}, {});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const HubSettings settings = hubSettingsFromEnvironment();
  fs::path folder;
  const Status found = findCachedModel(settings, kDefaultModelName, &folder);
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_EQ(run.out, oneLine(folder));
  EXPECT_TRUE(holdsWholeModel(folder));
  std::ifstream config(folder / "config.json");
  EXPECT_EQ(nlohmann::json::parse(config).at("model_type"), "gpt2");
  // The weights are the bytes the hub's hash names.
  const fs::path blob = fs::canonical(folder / "model.safetensors");
  EXPECT_EQ(fileHash(blob, EtagKind::kSha256), blob.filename().string());
}

}  // namespace
}  // namespace qb::testing
