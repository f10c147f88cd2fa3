/*
 * Checks that a ranking begun before its language model is ready ends up the same as one made with
 * the model at hand. A promise stands between the test and the background load, so the test
 * decides when the load ends and whether it succeeds. The same list of keys goes to the deferred
 * ranker and to a plain one, whose best three are the reference. A failed load has to come out as
 * ModelUnavailable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "rank/deferred_ranker.h"
#include "rank/language_model.h"
#include "rank/ranker.h"
#include "tests/rank_fake_model.h"

namespace qb {
namespace {

using testing::FakeModel;
using testing::keyFor;

// The map hands its words to the model in sorted order, so the ids are AT 0, IT 1, NO 2, ON 3, TO
// 4.
const std::map<std::string, double> kWords = {
    {"IT", -3}, {"AT", -2}, {"ON", -2}, {"NO", -4}, {"TO", -1}};
// AT and ON tie at -2, so their places show whether held keys are ranked in the order they came.
// The second NO repeats a text but still counts as a key.
const std::vector<std::string> kPlains = {"IT", "AT", "NO", "ON", "TO", "NO"};

// A model that loads only once the test lets it, or fails to.
struct HeldLoad {
  std::promise<bool> release;  // true: the model loads; false: it fails
  // Must follow release, which its initializer reads. The future is shared because get() is called
  // on a const capture.
  std::unique_ptr<LanguageModel> model = loadInBackground([future = release.get_future().share()] {
    ModelLoad load;
    if (future.get()) {
      load.model = std::make_unique<FakeModel>(kWords);
    } else {
      load.error = "cannot read the language model here";
    }
    return load;
  });
};

void takeAll(KeySink& sink) {
  for (const std::string& plain : kPlains) sink.take(KeyBatch(keyFor("XY", plain), nullptr, {}));
}

// Gives TO at -1.5, then AT and ON at -2.5, the sentence end adding -0.5 to each.
std::vector<RankedDecoding> rankedAtOnce() {
  const FakeModel model(kWords);
  Ranker ranker(model, "XY", 3);
  takeAll(ranker);
  return ranker.best();
}

void expectSame(const std::vector<RankedDecoding>& a, const std::vector<RankedDecoding>& b) {
  // Stops here on a mismatch, so the loop cannot index past the shorter list.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].key, b[i].key);
    EXPECT_DOUBLE_EQ(a[i].score, b[i].score);
  }
}

TEST(BackgroundModel, AnswersOnceLoadedAndThrowsWhenTheLoadFailed) {
  HeldLoad loaded;
  EXPECT_TRUE(loaded.model->loading());
  loaded.release.set_value(true);
  EXPECT_EQ(loaded.model->waitForLoad(), "");
  EXPECT_FALSE(loaded.model->loading());
  EXPECT_EQ(loaded.model->wordId("TO"), 4);

  HeldLoad failed;
  failed.release.set_value(false);
  EXPECT_EQ(failed.model->waitForLoad(), "cannot read the language model here");
  EXPECT_THROW((void)failed.model->wordId("TO"), ModelUnavailable);
}

TEST(DeferredRanker, HoldsKeysWhileTheModelLoadsAndRanksThemAsIfItHadBeenThere) {
  HeldLoad held;
  DeferredRanker ranking(*held.model, "XY", 3, nullptr);
  takeAll(ranking);
  EXPECT_EQ(ranking.ranker(), nullptr);
  held.release.set_value(true);
  expectSame(ranking.finish().best(), rankedAtOnce());
  EXPECT_EQ(ranking.ranker()->keys(), kPlains.size());
}

TEST(DeferredRanker, WaitsForTheModelOnceItHoldsAllItMay) {
  HeldLoad held;
  DeferredRanker ranking(*held.model, "XY", 3, nullptr, 1);
  // The release has to come from another thread, since takeAll blocks this one.
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held.release.set_value(true);
  });
  takeAll(ranking);  // the first key fills what may be held: it waits
  later.join();
  ASSERT_NE(ranking.ranker(), nullptr);
  expectSame(ranking.ranker()->best(), rankedAtOnce());
}

TEST(DeferredRanker, ALoadedModelRanksFromTheStart) {
  const FakeModel model(kWords);
  DeferredRanker ranking(model, "XY", 3, nullptr);
  ASSERT_NE(ranking.ranker(), nullptr);
  takeAll(ranking);
  expectSame(ranking.finish().best(), rankedAtOnce());
}

TEST(DeferredRanker, AFailedLoadIsThrownWhenTheRankingIsAskedFor) {
  HeldLoad held;
  DeferredRanker ranking(*held.model, "XY", 3, nullptr);
  takeAll(ranking);
  held.release.set_value(false);
  takeAll(ranking);  // dropped: nothing will rank them
  EXPECT_EQ(ranking.ranker(), nullptr);
  try {
    (void)ranking.finish();
    FAIL() << "finish() gave a ranker";
  } catch (const ModelUnavailable& e) {
    EXPECT_STREQ(e.what(), "cannot read the language model here");
  }
}

}  // namespace
}  // namespace qb
