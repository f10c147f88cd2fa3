#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "ranking/deferred_ranker.h"
#include "scoring/language_model.h"
#include "scoring/ranker.h"
#include "tests/rank_fake_model.h"
#include "tests/test_support.h"

namespace qb {
namespace {

// The ranker that finish() gives, for a model that loads.
Ranker& finished(DeferredRanker& ranking) {
  Ranker* ranker = nullptr;
  const Status status = ranking.finish(&ranker);
  EXPECT_TRUE(status.ok()) << status.message();
  if (ranker == nullptr) std::abort();
  return *ranker;
}

using testing::FakeModel;
using testing::keyFor;
using testing::shippedNames;
using testing::shippedTextTables;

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
  std::unique_ptr<LanguageModel> model = loadInBackground(
      [future = release.get_future().share()](std::unique_ptr<LanguageModel>* loaded) {
        if (!future.get()) return Status::NotFound("cannot read the language model here");
        *loaded = std::make_unique<FakeModel>(kWords);
        return Status();
      });
};

void takeAll(KeySink& sink) {
  for (const std::string& plain : kPlains) sink.take(KeyBatch(keyFor("XY", plain), nullptr, {}));
}

std::vector<RankedDecoding> rankedAtOnce() {
  const FakeModel model(kWords);
  Ranker ranker(model, shippedNames(), "XY", 3);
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
  DeferredRanker ranking(*held.model, shippedTextTables().names(), "XY", 3, nullptr);
  takeAll(ranking);
  EXPECT_EQ(ranking.ranker(), nullptr);
  held.release.set_value(true);
  expectSame(finished(ranking).best(), rankedAtOnce());
  EXPECT_EQ(ranking.ranker()->keys(), kPlains.size());
}

// A model that tells when someone waits for it to load.
class WatchedLoad : public LanguageModel {
 public:
  WatchedLoad(const LanguageModel& model, std::function<void()> waits)
      : model_(model), waits_(std::move(waits)) {}
  WordId wordId(std::string_view word) const override { return model_.wordId(word); }
  WordId sentenceStart() const override { return model_.sentenceStart(); }
  WordId sentenceEnd() const override { return model_.sentenceEnd(); }
  double wordScore(WordId word, WordId previous, WordId beforePrevious) const override {
    return model_.wordScore(word, previous, beforePrevious);
  }
  double spellingScore(std::string_view word) const override { return model_.spellingScore(word); }
  double listedWordScore() const override { return model_.listedWordScore(); }
  void forEachWordLike(std::string_view part, std::string_view known,
                       const std::function<void(std::string_view)>& visit) const override {
    model_.forEachWordLike(part, known, visit);
  }
  bool loading() const override { return model_.loading(); }
  std::string waitForLoad() const override {
    waits_();
    return model_.waitForLoad();
  }

 private:
  const LanguageModel& model_;
  const std::function<void()> waits_;
};

TEST(DeferredRanker, WaitsForTheModelOnceItHoldsAllItMay) {
  HeldLoad held;
  std::mutex mutex;
  std::condition_variable changed;
  bool waited = false, returned = false;
  const auto note = [&](bool& what) {
    const std::lock_guard lock(mutex);
    what = true;
    changed.notify_all();
  };
  const WatchedLoad watched(*held.model, [&] { note(waited); });
  DeferredRanker ranking(watched, shippedTextTables().names(), "XY", 3, nullptr, 1);
  // The first key fills what may be held: taking the next ones waits for
  // the model, which loads only once the test has seen that wait begin.
  std::thread taking([&] {
    takeAll(ranking);
    note(returned);
  });
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return waited || returned; }));
    EXPECT_TRUE(waited) << "the keys were all taken without a wait for the model";
    EXPECT_FALSE(returned) << "the keys were all taken while the model was still loading";
  }
  EXPECT_TRUE(held.model->loading());
  held.release.set_value(true);
  taking.join();
  ASSERT_NE(ranking.ranker(), nullptr);
  expectSame(ranking.ranker()->best(), rankedAtOnce());
}

TEST(DeferredRanker, ALoadedModelRanksFromTheStart) {
  const FakeModel model(kWords);
  DeferredRanker ranking(model, shippedTextTables().names(), "XY", 3, nullptr);
  ASSERT_NE(ranking.ranker(), nullptr);
  takeAll(ranking);
  expectSame(finished(ranking).best(), rankedAtOnce());
}

TEST(DeferredRanker, AFailedLoadIsReturnedWhenTheRankingIsAskedFor) {
  HeldLoad held;
  DeferredRanker ranking(*held.model, shippedTextTables().names(), "XY", 3, nullptr);
  takeAll(ranking);
  held.release.set_value(false);
  takeAll(ranking);  // dropped: nothing will rank them
  EXPECT_EQ(ranking.ranker(), nullptr);
  Ranker* ranker = nullptr;
  const Status status = ranking.finish(&ranker);
  EXPECT_EQ(ranker, nullptr);
  EXPECT_TRUE(status.isUnavailable());
  EXPECT_EQ(status.message(), "cannot read the language model here");
}

}  // namespace
}  // namespace qb
