// The engine: opened from small lists and a fake model, it lends each solve
// what it needs, loads the model when its face's policy says so, and gives
// every failure back as a Status.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "pipeline/solve_either.h"
#include "search/thread_budget.h"
#include "tests/rank_fake_model.h"
#include "tests/test_support.h"

namespace qb {
namespace {

using testing::FakeModel;

// An engine over three words, its model a fake that counts its loads; the
// first `failures` loads fail.
struct Opened {
  std::unique_ptr<Engine> engine;
  std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
  Status status;
};

Opened openWith(ModelLoading loading, int failures = 0, size_t threads = 0) {
  Opened opened;
  EngineOptions options;
  options.dictionaryText = "WE\nGO\nMOTH\n";
  options.contractionsText = "";
  options.modelLoading = loading;
  options.loadModel = [loads = opened.loads, failures](std::unique_ptr<LanguageModel>* model) {
    if (++*loads <= failures) return Status::Unavailable("the fake model is not there");
    *model = std::make_unique<FakeModel>(
        std::map<std::string, double>{{"WE", -1}, {"GO", -1}, {"DOTH", -2}, {"MOTH", -12}});
    return Status();
  };
  options.loadAssociation = [](std::unique_ptr<Association>*) { return Status(); };
  options.threads = threads;
  opened.status = Engine::open(options, &opened.engine);
  return opened;
}

SolveResult solveThrough(Engine& engine, const std::string& cipher, bool ranked) {
  SolveResources resources;
  const Status s = engine.lend(ranked, &resources);
  EXPECT_TRUE(s.ok()) << s.message();
  SolveOptions options;
  options.order = ranked ? SolveOrder::kLikely : SolveOrder::kSearch;
  options.wordBreaks = WordBreaks::kKept;
  return solveEitherForm(cipher, options, resources);
}

TEST(Engine, SolvesThroughWhatItLendsForEveryWayOfLoadingTheModel) {
  for (ModelLoading loading : {ModelLoading::kInBackground, ModelLoading::kAtFirstSolve}) {
    Opened opened = openWith(loading, 0, 2);
    ASSERT_TRUE(opened.status.ok()) << opened.status.message();
    const SolveResult result = solveThrough(*opened.engine, "XF AMHQ PM", true);  // WE DOTH GO
    ASSERT_FALSE(result.solutions.empty());
    EXPECT_EQ(result.solutions[0].text, "WE DOTH GO");
    // Once loaded, the model is shared by every solve.
    EXPECT_EQ(solveThrough(*opened.engine, "XF AMHQ PM", true).solutions[0].text, "WE DOTH GO");
    EXPECT_EQ(opened.loads->load(), 1);
    ASSERT_NE(opened.engine->threads(), nullptr);
    EXPECT_EQ(opened.engine->threads()->free(), 2);
    EXPECT_EQ(opened.engine->sentenceJudge(), nullptr);
    EXPECT_FALSE(opened.engine->sentenceModelMissing());  // not looked for
  }
}

TEST(Engine, LoadsTheModelOnlyWhereItsFaceRanks) {
  Opened never = openWith(ModelLoading::kNever);
  ASSERT_TRUE(never.status.ok());
  const SolveResult result = solveThrough(*never.engine, "XF AMHQ PM", false);
  ASSERT_FALSE(result.solutions.empty());
  EXPECT_EQ(result.solutions[0].text, "WE MOTH GO");  // the search's order, unranked
  SolveResources resources;
  EXPECT_FALSE(never.engine->lend(true, &resources).ok());
  EXPECT_EQ(resources.tables, nullptr);  // left as it was
  EXPECT_EQ(never.loads->load(), 0);
  EXPECT_EQ(never.engine->threads(), nullptr);

  // At the first ranked solve, not before.
  Opened later = openWith(ModelLoading::kAtFirstSolve);
  ASSERT_TRUE(later.status.ok());
  EXPECT_TRUE(later.engine->lend(false, &resources).ok());
  EXPECT_EQ(later.loads->load(), 0);
  EXPECT_TRUE(later.engine->lend(true, &resources).ok());
  EXPECT_EQ(later.loads->load(), 1);
}

TEST(Engine, AModelThatFailsIsToldAndTriedAgainOnlyAtTheFirstSolve) {
  Opened later = openWith(ModelLoading::kAtFirstSolve, 1);
  ASSERT_TRUE(later.status.ok());  // a model is no trouble before it is needed
  SolveResources resources;
  const Status failed = later.engine->lend(true, &resources);
  EXPECT_TRUE(failed.isUnavailable());
  EXPECT_EQ(failed.message(), "the fake model is not there");
  EXPECT_TRUE(later.engine->lend(true, &resources).ok());  // tried again
  EXPECT_NE(resources.model, nullptr);

  // Loading in the background, the failure is the model's, met as it is
  // used, and the load is not tried again.
  Opened background = openWith(ModelLoading::kInBackground, 1);
  ASSERT_TRUE(background.status.ok());
  ASSERT_TRUE(background.engine->lend(true, &resources).ok());
  EXPECT_EQ(resources.model->waitForLoad(), "the fake model is not there");
  EXPECT_EQ(background.loads->load(), 1);
}

// The names list is the engine's own: given as a text, a name only that
// list holds decodes the attribution, and the lists compiled in do not.
TEST(Engine, ReadsAnAttributionByTheNamesListItWasOpenedWith) {
  const std::string cipher = "DV TL. - ALIYOZC";  // WE GO. - ZORBLAX
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given);
    EngineOptions options;
    options.dictionaryText = "WE\nGO\nMOTH\n";
    options.contractionsText = "";
    if (given) {
      options.namesText = "ZORBLAX -3\n";
      options.initialsText = "";
    }
    options.modelLoading = ModelLoading::kAtFirstSolve;
    options.loadModel = [](std::unique_ptr<LanguageModel>* model) {
      *model = std::make_unique<FakeModel>(std::map<std::string, double>{{"WE", -1}, {"GO", -1}});
      return Status();
    };
    options.loadAssociation = [](std::unique_ptr<Association>*) { return Status(); };
    std::unique_ptr<Engine> engine;
    ASSERT_TRUE(Engine::open(options, &engine).ok());
    EXPECT_EQ(engine->names().get().weight("ZORBLAX").has_value(), given);
    const SolveResult result = solveThrough(*engine, cipher, true);
    if (given) {
      ASSERT_FALSE(result.solutions.empty());
      EXPECT_EQ(result.solutions[0].text, "WE GO. - ZORBLAX");
    } else {
      for (const Solution& s : result.solutions) EXPECT_NE(s.text, "WE GO. - ZORBLAX");
    }
  }
}

TEST(Engine, FailuresOfItsOwnLoadsAreStatusesOfOneLine) {
  const testing::TempFolder folder;
  const std::string missing = (folder.path() / "no-such-list.txt").string();
  std::filesystem::create_directory(folder.path() / "empty-model");
  folder.write("empty-model/config.json", "{}");
  const struct {
    std::string words;
    std::string sentenceModel;  // none when empty
    std::string says;           // what the message starts with
  } cases[] = {
      {missing, "", "cannot read " + missing},
      {"", (folder.path() / "empty-model").string(), ""},
      {"", (folder.path() / "no-such-model").string(), ""},
  };
  for (const auto& c : cases) {
    EngineOptions options;
    options.wordLists.words = c.words;
    options.sentenceModel = {c.sentenceModel, c.sentenceModel.empty()};
    std::unique_ptr<Engine> engine;
    const Status s = Engine::open(options, &engine);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(engine, nullptr);
    EXPECT_FALSE(s.message().empty());
    EXPECT_EQ(s.message().find('\n'), std::string::npos) << s.message();
    EXPECT_TRUE(s.message().starts_with(c.says)) << s.message();
  }
}

}  // namespace
}  // namespace qb
