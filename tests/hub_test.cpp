// The hub's cache and the downloader: the environment read as the hub's
// client reads it, models found in its layout, and fetches from a fake hub
// on loopback, with a broken download, a wrong hash, offline and a token.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "hub/hub_answer.h"
#include "hub/hub_settings.h"
#include "hub/model_cache.h"
#include "hub/model_fetch.h"
#include "tests/fake_hub.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

HubSettings settingsOf(const std::map<std::string, std::string>& variables) {
  return hubSettingsFrom([&](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  });
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(HubSettings, ReadsTheVariablesAsTheHubsClientDoes) {
  const HubSettings none = settingsOf({{"HOME", "/home/u"}});
  EXPECT_EQ(none.endpoint, "https://huggingface.co");
  EXPECT_EQ(none.cacheDir, "/home/u/.cache/huggingface/hub");
  EXPECT_EQ(none.token, "");
  EXPECT_FALSE(none.offline);
  EXPECT_TRUE(none.progressBars);
  EXPECT_EQ(none.etagTimeoutSeconds, 10);
  EXPECT_EQ(none.downloadTimeoutSeconds, 10);

  struct Case {
    std::map<std::string, std::string> variables;
    fs::path cacheDir;
  };
  const Case caches[] = {
      {{{"HOME", "/h"}, {"XDG_CACHE_HOME", "/x"}}, "/x/huggingface/hub"},
      {{{"XDG_CACHE_HOME", "/x"}, {"HF_HOME", "/hf"}}, "/hf/hub"},
      {{{"HF_HOME", "/hf"}, {"HF_HUB_CACHE", "/c"}}, "/c"},
      {{{"HF_HOME", "/hf"}, {"HUGGINGFACE_HUB_CACHE", "/old"}}, "/old"},
      {{{"HF_HUB_CACHE", "/c"}, {"HUGGINGFACE_HUB_CACHE", "/old"}}, "/c"},
      {{{"HOME", "/h"}, {"HF_HOME", ""}}, "/h/.cache/huggingface/hub"},  // empty is unset
  };
  for (const Case& c : caches) EXPECT_EQ(settingsOf(c.variables).cacheDir, c.cacheDir);

  for (const char* yes : {"1", "ON", "on", "Yes", "TRUE", "true"}) {
    EXPECT_TRUE(settingsOf({{"HF_HUB_OFFLINE", yes}}).offline) << yes;
    EXPECT_FALSE(settingsOf({{"HF_HUB_DISABLE_PROGRESS_BARS", yes}}).progressBars) << yes;
  }
  for (const char* no : {"0", "no", "off", "", "2"}) {
    EXPECT_FALSE(settingsOf({{"HF_HUB_OFFLINE", no}}).offline) << no;
  }

  const std::pair<const char*, long> timeouts[] = {
      {"300", 300}, {"1500000000", 1500000000}, {"2.5", 3}, {"0", 10}, {"-4", 10}, {"soon", 10}};
  for (const auto& [text, seconds] : timeouts) {
    const HubSettings s =
        settingsOf({{"HF_HUB_ETAG_TIMEOUT", text}, {"HF_HUB_DOWNLOAD_TIMEOUT", text}});
    EXPECT_EQ(s.etagTimeoutSeconds, seconds) << text;
    EXPECT_EQ(s.downloadTimeoutSeconds, seconds) << text;
  }

  const HubSettings other =
      settingsOf({{"HF_ENDPOINT", "http://hub.example/"}, {"CURL_CA_BUNDLE", "/certs.pem"}});
  EXPECT_EQ(other.endpoint, "http://hub.example");
  EXPECT_EQ(other.caBundle, "/certs.pem");
  EXPECT_EQ(settingsOf({{"CURL_CA_BUNDLE", "/a"}, {"REQUESTS_CA_BUNDLE", "/b"}}).caBundle, "/b");
}

TEST(HubSettings, TakesTheTokenFromTheVariableElseTheTokenFile) {
  const TempFolder home;
  home.write("token", "hf_file\n");
  home.write("other", "  hf_other  \n");
  const std::string h = home.path().string();
  EXPECT_EQ(settingsOf({{"HF_HOME", h}}).token, "hf_file");
  EXPECT_EQ(settingsOf({{"HF_HOME", h}, {"HF_TOKEN", "hf_variable"}}).token, "hf_variable");
  EXPECT_EQ(settingsOf({{"HF_HOME", h}, {"HUGGING_FACE_HUB_TOKEN", "hf_old"}}).token, "hf_old");
  EXPECT_EQ(settingsOf({{"HF_HOME", h}, {"HF_TOKEN_PATH", h + "/other"}}).token, "hf_other");
  EXPECT_EQ(
      settingsOf({{"HF_HOME", h}, {"HF_TOKEN", "t"}, {"HF_HUB_DISABLE_IMPLICIT_TOKEN", "1"}}).token,
      "");
  EXPECT_EQ(settingsOf({{"HF_HOME", h + "/nowhere"}}).token, "");
}

TEST(ModelCache, TakesTheNamesTheHubTakes) {
  for (const char* good :
       {"distilbert/distilgpt2", "gpt2", "HuggingFaceTB/SmolLM2-135M", "a_b/c.d-e"}) {
    EXPECT_EQ(modelNameProblem(good), "") << good;
  }
  for (const char* bad : {"", "a/b/c", "../x", "a/..", "a/b..c", "a--b/c", "/x", "x/", "a b/c",
                          "a/b.git", "-a/b", "a/b-"}) {
    EXPECT_NE(modelNameProblem(bad), "") << bad;
  }
  EXPECT_EQ(repoFolder("/c", "distilbert/distilgpt2"), "/c/models--distilbert--distilgpt2");
  EXPECT_EQ(repoFolder("/c", "gpt2"), "/c/models--gpt2");
}

TEST(HubAnswer, ReadsTheHeadersAsTheHubsClientDoes) {
  const std::string commit = FakeHub::kCommit;
  const std::string sha = FakeHub::sha256("weights");
  struct Case {
    long status;
    std::vector<std::string> lines;
    FileAnswer::Kind kind;
    std::string etag;
    int64_t size;
  };
  const Case cases[] = {
      {200, {"ETag: \"abc\"\r\n", "Content-Length: 12\r\n"}, FileAnswer::Kind::kFound, "abc", 12},
      // A file in LFS: what the redirect says of it counts, not its own ETag.
      {302,
       {"etag: \"x\"\r\n", "X-Linked-Etag: \"" + sha + "\"\r\n", "x-linked-size: 7\r\n",
        "Content-Length: 0\r\n"},
       FileAnswer::Kind::kFound,
       sha,
       7},
      {200,
       {"ETag: W/\"weak\"\r\n", "Content-Length: 1x\r\n"},
       FileAnswer::Kind::kFound,
       "weak",
       -1},
      // Only the last response's headers count.
      {200,
       {"ETag: \"old\"\r\n", "HTTP/1.1 200 OK\r\n", "ETag: new\r\n"},
       FileAnswer::Kind::kFound,
       "new",
       -1},
      // A 404 with the repository's commit is a missing file.
      {404, {}, FileAnswer::Kind::kNoSuchFile, "", -1},
      {401, {}, FileAnswer::Kind::kRefused, "", -1},
      {500, {}, FileAnswer::Kind::kFailed, "", -1},
  };
  for (const Case& c : cases) {
    ResponseHeaders headers;
    headers.take("HTTP/1.1 " + std::to_string(c.status) + " X\r\n");
    headers.take("X-Repo-Commit: " + commit + "\r\n");
    for (const std::string& line : c.lines) headers.take(line);
    const FileAnswer answer = answerFrom(c.status, headers);
    EXPECT_EQ(answer.kind, c.kind) << c.status;
    EXPECT_EQ(answer.etag, c.etag);
    EXPECT_EQ(answer.size, c.size);
  }
  // Without it, a missing repository.
  EXPECT_EQ(answerFrom(404, ResponseHeaders()).kind, FileAnswer::Kind::kRefused);

  // What the hub names must be plain names before they become files.
  const std::pair<std::string, std::string> refused[] = {
      {"", sha},      {commit, ""},    {"main", sha},       {commit, "../../x"},
      {commit, ".."}, {commit, "a/b"}, {commit + "0", sha}, {commit, std::string(200, 'a')},
  };
  for (const auto& [answerCommit, etag] : refused) {
    FileAnswer answer;
    answer.commit = answerCommit;
    answer.etag = etag;
    EXPECT_NE(answerProblem(answer), "") << answerCommit << " " << etag;
  }
  FileAnswer good;
  good.commit = commit;
  good.etag = sha;
  EXPECT_EQ(answerProblem(good), "");
}

// A model laid out by hand as the hub's client leaves it.
void layOutAsTheClientDoes(const fs::path& cache, const std::string& name,
                           const std::vector<std::string>& files) {
  const fs::path repo = repoFolder(cache, name);
  fs::create_directories(repo / "blobs");
  fs::create_directories(repo / "refs");
  fs::create_directories(repo / "snapshots" / FakeHub::kCommit);
  std::ofstream(repo / "refs" / "main") << FakeHub::kCommit;  // no newline, as the client writes it
  for (const std::string& file : files) {
    const std::string content = "bytes of " + file;
    const std::string etag = FakeHub::gitSha1(content);
    std::ofstream(repo / "blobs" / etag) << content;
    fs::create_symlink("../../blobs/" + etag, repo / "snapshots" / FakeHub::kCommit / file);
  }
}

TEST(ModelCache, FindsAModelInTheOfficialClientsLayout) {
  const TempFolder cache;
  HubSettings settings;
  settings.cacheDir = cache.path();
  layOutAsTheClientDoes(cache.path(), "org/whole",
                        {"config.json", "model.safetensors", "tokenizer.json"});
  layOutAsTheClientDoes(cache.path(), "org/bpe",
                        {"config.json", "model.safetensors", "vocab.json", "merges.txt"});
  layOutAsTheClientDoes(cache.path(), "org/part", {"config.json", "vocab.json", "merges.txt"});
  layOutAsTheClientDoes(cache.path(), "org/untokenized",
                        {"config.json", "model.safetensors", "vocab.json"});
  const fs::path snapshot = fs::path("snapshots") / FakeHub::kCommit;
  for (const char* name : {"org/whole", "org/bpe"}) {
    fs::path folder;
    const Status found = findCachedModel(settings, name, &folder);
    EXPECT_EQ(found.message(), "") << name;
    EXPECT_EQ(folder, repoFolder(cache.path(), name) / snapshot);
    EXPECT_EQ(contentOf(folder / "config.json"), "bytes of config.json");
    EXPECT_TRUE(findCachedModel(settings, name, &folder, FakeHub::kCommit).ok());
  }
  struct Case {
    const char* name;
    const char* revision;
    const char* says;
  };
  const Case missing[] = {
      {"org/part", "main", "holds only part of org/part"},
      {"org/untokenized", "main", "holds only part of"},
      {"org/absent", "main", "org/absent is not in the cache"},
      {"org/whole", "v2", "is not in the cache"},
      {"org/../x", "main", "is no model name"},
  };
  for (const Case& c : missing) {
    fs::path folder;
    const Status found = findCachedModel(settings, c.name, &folder, c.revision);
    EXPECT_FALSE(found.ok()) << c.name;
    EXPECT_TRUE(folder.empty()) << c.name;
    EXPECT_NE(found.message().find(c.says), std::string::npos) << found.message();
    EXPECT_EQ(found.message().find('\n'), std::string::npos);
  }
}

// What a fetch reported, to see where a download began.
class Recorder final : public FetchProgress {
 public:
  void started(std::string_view file, int64_t done, int64_t size) override {
    starts.push_back(std::string(file) + " " + std::to_string(done) + "/" + std::to_string(size));
  }
  void advanced(int64_t done, int64_t size) override {
    EXPECT_LE(done, size);
    last = done;
  }
  void finished(std::string_view) override {}
  std::vector<std::string> starts;
  int64_t last = 0;
};

class FetchFromFakeHub : public ::testing::Test {
 protected:
  FetchFromFakeHub() {
    settings_.endpoint = hub_.endpoint();
    settings_.cacheDir = cache_.path() / "hub";
    settings_.etagTimeoutSeconds = 60;
    settings_.downloadTimeoutSeconds = 60;
  }

  // A fetch as a test looks at it: what it said, and what it gave.
  struct Fetched {
    Status status;
    FetchedModel model;
  };
  Fetched fetch(const std::string& name) {
    Fetched fetched;
    fetched.status = fetchModel(settings_, name, recorder_, &fetched.model);
    return fetched;
  }
  // The model's folder in the cache, empty when the cache holds none whole.
  fs::path cachedFolder(const std::string& name) const {
    fs::path folder;
    (void)findCachedModel(settings_, name, &folder);
    return folder;
  }
  fs::path repo(const std::string& name) const { return repoFolder(settings_.cacheDir, name); }
  fs::path snapshot(const std::string& name) const {
    return repo(name) / "snapshots" / FakeHub::kCommit;
  }

  FakeHub hub_;
  TempFolder cache_;
  HubSettings settings_;
  Recorder recorder_;
};

TEST_F(FetchFromFakeHub, LaysTheModelOutAsTheHubsClientDoes) {
  hub_.addModel("org/tiny");
  const Fetched result = fetch("org/tiny");
  ASSERT_TRUE(result.status.ok()) << result.status.message();
  EXPECT_EQ(result.model.folder, snapshot("org/tiny"));
  EXPECT_EQ(result.model.notice, "");
  EXPECT_EQ(contentOf(repo("org/tiny") / "refs" / "main"), FakeHub::kCommit);
  const std::string weights = contentOf(result.model.folder / "model.safetensors");
  EXPECT_EQ(weights.size(), 300000u);
  // Each file a relative link to its blob, named by the hub's hash of it.
  EXPECT_EQ(fs::read_symlink(result.model.folder / "model.safetensors"),
            fs::path("../../blobs") / FakeHub::sha256(weights));
  EXPECT_EQ(
      fs::read_symlink(result.model.folder / "config.json"),
      fs::path("../../blobs") / FakeHub::gitSha1(contentOf(result.model.folder / "config.json")));
  // Files the model lacks are noted as the client notes them.
  EXPECT_TRUE(fs::exists(repo("org/tiny") / ".no_exist" / FakeHub::kCommit / "tokenizer.json"));
  EXPECT_EQ(cachedFolder("org/tiny"), result.model.folder);
  EXPECT_EQ(hub_.downloads().size(), 4u);

  // Fetched again, it only asks: every blob is there.
  const Fetched again = fetch("org/tiny");
  EXPECT_EQ(again.model.folder, result.model.folder);
  EXPECT_EQ(hub_.downloads().size(), 4u);
}

TEST_F(FetchFromFakeHub, ResumesABrokenDownloadAndLeavesNoHalfFileMeanwhile) {
  hub_.addModel("org/tiny");
  FakeHub::File weights;
  for (int i = 0; i < 200000; ++i) weights.content += static_cast<char>(i % 13);
  weights.lfs = true;
  weights.cutAfter = 70000;
  hub_.addRepo(
      "org/broken",
      {{"config.json", {"{}"}}, {"model.safetensors", weights}, {"tokenizer.json", {"{}"}}});
  const Fetched broken = fetch("org/broken");
  EXPECT_FALSE(broken.status.ok());
  EXPECT_NE(broken.status.message().find("org/broken/model.safetensors: "), std::string::npos)
      << broken.status.message();
  // Nothing half fetched where a model is looked for.
  EXPECT_TRUE(cachedFolder("org/broken").empty());
  EXPECT_FALSE(fs::exists(snapshot("org/broken") / "model.safetensors"));
  EXPECT_FALSE(fs::exists(repo("org/broken") / "refs" / "main"));
  const fs::path incomplete =
      repo("org/broken") / "blobs" / (FakeHub::etagOf(weights) + ".incomplete");
  ASSERT_TRUE(fs::exists(incomplete));
  EXPECT_EQ(fs::file_size(incomplete), 70000u);

  const Fetched resumed = fetch("org/broken");
  ASSERT_TRUE(resumed.status.ok()) << resumed.status.message();
  EXPECT_EQ(hub_.downloads().back(), "bytes=70000-");
  EXPECT_EQ(recorder_.starts.back(), "model.safetensors 70000/200000");
  EXPECT_EQ(recorder_.last, 200000);
  EXPECT_EQ(contentOf(resumed.model.folder / "model.safetensors"), weights.content);
  EXPECT_FALSE(fs::exists(incomplete));
}

TEST_F(FetchFromFakeHub, RefusesBytesThatDoNotMatchTheHubsHash) {
  // The weights are checked by SHA-256, the other files by git's SHA-1.
  for (const bool lfs : {true, false}) {
    const std::string name = lfs ? "org/badweights" : "org/badconfig";
    FakeHub::File bad{"not what the hash says", lfs};
    bad.etag = lfs ? FakeHub::sha256("something else") : FakeHub::gitSha1("something else");
    std::map<std::string, FakeHub::File> files = {{"config.json", {"{}"}},
                                                  {"model.safetensors", {"weights", true}},
                                                  {"tokenizer.json", {"{}"}}};
    files[lfs ? "model.safetensors" : "config.json"] = bad;
    hub_.addRepo(name, files);
    const Fetched result = fetch(name);
    EXPECT_FALSE(result.status.ok()) << name;
    EXPECT_NE(result.status.message().find("does not match the hub's hash " + bad.etag),
              std::string::npos)
        << result.status.message();
    EXPECT_FALSE(fs::exists(repo(name) / "blobs" / bad.etag));
    EXPECT_FALSE(fs::exists(repo(name) / "blobs" / (bad.etag + ".incomplete")));
    EXPECT_TRUE(cachedFolder(name).empty());
  }
}

TEST_F(FetchFromFakeHub, TwoFetchesAtOnceShareTheWork) {
  hub_.addModel("org/tiny");
  Fetched results[2];
  Recorder recorders[2];
  {
    std::jthread first([&] {
      results[0].status = fetchModel(settings_, "org/tiny", recorders[0], &results[0].model);
    });
    std::jthread second([&] {
      results[1].status = fetchModel(settings_, "org/tiny", recorders[1], &results[1].model);
    });
  }
  for (const Fetched& result : results) {
    EXPECT_EQ(result.status.message(), "");
    EXPECT_EQ(result.model.folder, snapshot("org/tiny"));
  }
  EXPECT_EQ(contentOf(snapshot("org/tiny") / "model.safetensors"), FakeHub::tinyWeights());
  // Each file came once: the lock kept the other fetch waiting for it.
  EXPECT_EQ(hub_.downloads().size(), 4u);
}

TEST_F(FetchFromFakeHub, OfflineAsksNothingAndGivesOnlyWhatTheCacheHolds) {
  hub_.addModel("org/tiny");
  ASSERT_TRUE(fetch("org/tiny").status.ok());
  const int asked = hub_.requests();
  settings_.offline = true;
  EXPECT_EQ(fetch("org/tiny").model.folder, snapshot("org/tiny"));
  const Fetched absent = fetch("org/other");
  EXPECT_FALSE(absent.status.ok());
  EXPECT_NE(absent.status.message().find("offline (HF_HUB_OFFLINE)"), std::string::npos);
  EXPECT_EQ(hub_.requests(), asked);
}

TEST_F(FetchFromFakeHub, AnUnreachableHubFallsBackOnTheCache) {
  hub_.addModel("org/tiny");
  ASSERT_TRUE(fetch("org/tiny").status.ok());
  int closedPort = 0;
  {
    const FakeHub gone;
    closedPort = gone.port();
  }
  settings_.endpoint = "http://127.0.0.1:" + std::to_string(closedPort);
  const Fetched cached = fetch("org/tiny");
  EXPECT_EQ(cached.model.folder, snapshot("org/tiny"));
  EXPECT_NE(cached.model.notice.find("cannot reach " + settings_.endpoint), std::string::npos);
  const Fetched absent = fetch("org/other");
  EXPECT_FALSE(absent.status.ok());
  EXPECT_NE(absent.status.message().find("cannot reach"), std::string::npos);
}

TEST_F(FetchFromFakeHub, SaysWhatTheHubRefused) {
  hub_.addModel("org/private");
  hub_.requireToken("org/private", "hf_secret");
  hub_.addRepo("org/noweights", {{"config.json", {"{}"}}, {"tokenizer.json", {"{}"}}});
  hub_.addRepo("org/notokenizer", {{"config.json", {"{}"}}, {"model.safetensors", {"w", true}}});
  struct Case {
    const char* name;
    const char* token;
    const char* says;
  };
  const Case refused[] = {
      {"org/absent", "", "has no model org/absent"},
      {"org/private", "", "closed to anyone without a token (HF_TOKEN) (HTTP 401)"},
      {"org/private", "hf_wrong", "closed to this token (HTTP 401)"},
      {"org/noweights", "", "org/noweights has no model.safetensors on the hub"},
      {"org/notokenizer", "", "has no tokenizer"},
      {"org/../etc", "", "is no model name"},
  };
  for (const Case& c : refused) {
    settings_.token = c.token;
    const Fetched result = fetch(c.name);
    EXPECT_FALSE(result.status.ok()) << c.name;
    EXPECT_NE(result.status.message().find(c.says), std::string::npos) << result.status.message();
    EXPECT_EQ(result.status.message().find('\n'), std::string::npos);
  }
  settings_.token = "hf_secret";
  EXPECT_TRUE(fetch("org/private").status.ok());
}

}  // namespace
}  // namespace qb::testing
