#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

#include "bench/corpus.h"
#include "scoring/language_model.h"
#include "scoring/ranker.h"
#include "search/decryption.h"
#include "tests/rank_fake_model.h"
#include "tests/test_support.h"
#include "words/cipher_words.h"

namespace qb {
namespace {

using testing::FakeModel;
using testing::keyFor;
using testing::shippedNames;
using testing::shippedTextTables;

void takeKey(Ranker& ranker, const Key::Table& key) { ranker.take(KeyBatch(key, nullptr, {})); }

std::vector<std::string> texts(const std::vector<RankedDecoding>& ranked) {
  std::vector<std::string> out;
  for (const RankedDecoding& r : ranked) out.push_back(r.text);
  return out;
}

const LanguageModel& englishModel() {
  static std::unique_ptr<LanguageModel> model;
  static const Status loaded = loadEnglishModel(defaultModelPath(), &model);
  // The test fails on the exception, and goes no further.
  if (!model) throw std::runtime_error(loaded.message());
  return *model;
}

// Every key of a search, or nothing once there are more than `limit`.
std::vector<Key::Table> fewKeys(const Decryption& decryption, size_t limit) {
  struct Collect : KeySink {
    size_t limit;
    std::atomic<bool> tooMany{false};
    std::vector<Key::Table> keys;
    void take(const KeyBatch& batch) override {
      for (size_t i = 0; i < batch.size() && !tooMany; ++i) {
        keys.push_back(batch.key(i).getKey());
        tooMany = keys.size() > limit;
      }
    }
  } collect;
  collect.limit = limit;
  SearchControl control;
  control.cancel = &collect.tooMany;
  decryption.decrypt(collect, control);
  if (collect.tooMany) collect.keys.clear();
  return collect.keys;
}

std::vector<RankedDecoding> rank(const LanguageModel& model, std::string_view cryptogram,
                                 size_t top) {
  const auto words = parseCryptogram(cryptogram, testing::shippedTables().words,
                                     testing::shippedTables().contractionWords);
  const Decryption decryption(words->order, 0.1);
  Ranker ranker(model, shippedNames(), words->upper, top);
  decryption.decrypt(ranker);
  return ranker.best();
}

TEST(Ranker, ShowsTheLikeliestFirstAndEarlierKeysFirstOnTies) {
  const FakeModel model({{"IT", -3}, {"AT", -2}, {"ON", -2}, {"NO", -4}, {"TO", -1}});
  Ranker ranker(model, shippedNames(), "XY", 4);
  for (const char* plain : {"IT", "AT", "NO", "ON", "TO"}) takeKey(ranker, keyFor("XY", plain));
  EXPECT_EQ(texts(ranker.best()), (std::vector<std::string>{"TO", "AT", "ON", "IT"}));
  const RankedDecoding first = ranker.best().front();
  EXPECT_EQ(first.key, "***********************TO*");
  EXPECT_DOUBLE_EQ(first.score, -1 + FakeModel::kEndScore);
}

TEST(Ranker, ShowsEachTextOnceWithItsFillsInTheKey) {
  // The first key leaves Y undecided; filled, it reads as the second.
  const FakeModel model({{"TO", -1}, {"TA", -3}});
  Ranker ranker(model, shippedNames(), "XY.", 3);
  takeKey(ranker, keyFor("XY", "T*"));
  takeKey(ranker, keyFor("XY", "TO"));
  takeKey(ranker, keyFor("XY", "TA"));
  const std::vector<RankedDecoding> best = ranker.best();
  EXPECT_EQ(texts(best), (std::vector<std::string>{"TO.", "TA."}));
  EXPECT_EQ(best[0].key, "***********************TO*");
}

TEST(Ranker, GivesLiveResultsBetweenBatches) {
  const FakeModel model({{"IT", -3}, {"TO", -1}});
  Ranker ranker(model, shippedNames(), "XY", 1);
  EXPECT_TRUE(ranker.best().empty());
  takeKey(ranker, keyFor("XY", "IT"));
  EXPECT_EQ(texts(ranker.best()), std::vector<std::string>{"IT"});
  takeKey(ranker, keyFor("XY", "TO"));
  EXPECT_EQ(texts(ranker.best()), std::vector<std::string>{"TO"});
  EXPECT_EQ(ranker.keys(), 2u);
}

TEST(Ranker, PutsTheRightDecodingFirstForTheExamples) {
  const struct {
    const char* cipher;
    const char* plain;
  } cases[] = {
      {"CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.",
       "THE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY."},
      {"MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.",
       "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG."},
  };
  for (const auto& c : cases) {
    const std::vector<RankedDecoding> best = rank(englishModel(), c.cipher, 3);
    ASSERT_FALSE(best.empty()) << c.cipher;
    EXPECT_EQ(best.front().text, c.plain);
  }
}

// The ranker's memoised scores against each key scored afresh, and its
// choice against a plain ranking of every key, on the corpus quotations
// with few enough keys for the ranker to score them all in full: without a
// dictionary, and with the one a solve passes.
TEST(Ranker, AgreesWithScoringEveryKeyAfresh) {
  const auto quotations = bench::readCorpus(QB_CORPUS_PATH);
  ASSERT_FALSE(quotations.empty()) << QB_CORPUS_PATH;
  const LanguageModel& model = englishModel();
  for (const WordTable* dictionary :
       {static_cast<const WordTable*>(nullptr), &testing::shippedTables().words}) {
    SCOPED_TRACE(dictionary ? "with the dictionary" : "without a dictionary");
    size_t compared = 0;
    for (const auto& q : quotations) {
      const auto words = parseCryptogram(q.cipher, testing::shippedTables().words,
                                         testing::shippedTables().contractionWords);
      if (words->order.empty()) continue;
      const Decryption decryption(words->order, 0.1);
      const std::vector<Key::Table> keys = fewKeys(decryption, 64);
      if (keys.empty()) continue;
      Ranker ranker(model, shippedNames(), words->upper, 3, dictionary);
      decryption.decrypt(ranker);
      const std::vector<RankedDecoding> best = ranker.best();

      struct Plain {
        std::string text;
        double score;
        size_t order;
      };
      std::vector<Plain> reference;
      for (size_t i = 0; i < keys.size(); ++i) {
        TextScorer fresh(model, shippedNames(), words->upper, dictionary);
        const TextScorer::Filled filled = fresh.fillAll(keys[i]);
        reference.push_back({solutionText(words->upper, filled.key), filled.score, i});
      }
      std::stable_sort(reference.begin(), reference.end(),
                       [](const Plain& a, const Plain& b) { return a.score > b.score; });
      std::vector<Plain> unique;
      for (const Plain& p : reference) {
        const bool seen = std::any_of(unique.begin(), unique.end(),
                                      [&](const Plain& u) { return u.text == p.text; });
        if (!seen && unique.size() < 3) unique.push_back(p);
      }
      ASSERT_EQ(best.size(), unique.size()) << q.cipher;
      for (size_t i = 0; i < best.size(); ++i) {
        EXPECT_EQ(best[i].text, unique[i].text) << q.cipher;
        EXPECT_NEAR(best[i].score, unique[i].score, 1e-9) << q.cipher;
        Key::Table key{};
        for (size_t c = 0; c < 26; ++c) key[c] = best[i].key[c] == '*' ? 0 : best[i].key[c];
        EXPECT_EQ(solutionText(words->upper, key), best[i].text);
      }
      ++compared;
    }
    EXPECT_GE(compared, 20u);
  }
}

// The ranker drops most keys of a batch, and whole batches, on bounds of
// their scores. Against a ranker shown the same keys one at a time, which
// scores each in full, it keeps the same likeliest keys: on the corpus
// quotations with 2,000 to 20,000 keys, and on a tail of words said again,
// whose keys come in batches where some words hold only some of the
// varying letters (THE ONLY WAY TO FAIL IS TO FAIL TO TRY, less its first
// word: 170,762 keys).
TEST(Ranker, DropsNoKeyThatScoringItAloneWouldKeep) {
  const auto quotations = bench::readCorpus(QB_CORPUS_PATH);
  ASSERT_FALSE(quotations.empty()) << QB_CORPUS_PATH;
  std::vector<std::pair<std::string, size_t>> cases;  // cryptogram, most keys
  for (const auto& q : quotations) cases.emplace_back(q.cipher, 20000);
  cases.emplace_back("RDEP NVP ZR CVUE UJ ZR CVUE ZR ZMP.", 200000);
  const LanguageModel& model = englishModel();
  size_t compared = 0;
  for (const auto& [cipher, most] : cases) {
    const auto words = parseCryptogram(cipher, testing::shippedTables().words,
                                       testing::shippedTables().contractionWords);
    if (words->order.empty()) continue;
    const Decryption decryption(words->order, 0.1);
    const std::vector<Key::Table> keys = fewKeys(decryption, most);
    // Few enough keys all fit in the pool, where nothing is dropped.
    if (keys.size() < 2000) continue;
    Ranker batched(model, shippedNames(), words->upper, 3),
        alone(model, shippedNames(), words->upper, 3);
    decryption.decrypt(batched);
    for (const Key::Table& key : keys) takeKey(alone, key);
    // The whole pool, not only the first three.
    const std::vector<RankedDecoding> a = batched.best(64), b = alone.best(64);
    ASSERT_EQ(a.size(), b.size()) << cipher;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text) << cipher;
      EXPECT_NEAR(a[i].score, b[i].score, 1e-9) << cipher;
    }
    ++compared;
  }
  EXPECT_GE(compared, 11u);
}

// Keys of several searches, one after another, ranked together (as a
// ranked solve does): the first is the best of all their keys, each scored
// afresh.
TEST(Ranker, RanksTheKeysOfSeveralSearchesTogether) {
  const auto quotations = bench::readCorpus(QB_CORPUS_PATH);
  ASSERT_FALSE(quotations.empty()) << QB_CORPUS_PATH;
  const LanguageModel& model = englishModel();
  size_t compared = 0;
  for (const auto& q : quotations) {
    const auto words = parseCryptogram(q.cipher, testing::shippedTables().words,
                                       testing::shippedTables().contractionWords);
    if (words->order.size() < 3) continue;
    Ranker ranker(model, shippedNames(), words->upper, 1);
    std::vector<Key::Table> keys;
    bool few = true;
    for (size_t out = 0; out < 3; ++out) {
      std::vector<const Word*> rest = words->order;
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(out));
      const Decryption decryption(rest, 0.2);
      const std::vector<Key::Table> these = fewKeys(decryption, 64);
      few = !these.empty();
      if (!few) break;
      keys.insert(keys.end(), these.begin(), these.end());
      ranker.startSearch();
      decryption.decrypt(ranker);
    }
    if (!few || keys.size() > 64) continue;
    double best = -std::numeric_limits<double>::infinity();
    for (const Key::Table& key : keys) {
      best = std::max(best, TextScorer(model, shippedNames(), words->upper).fillAll(key).score);
    }
    const std::vector<RankedDecoding> ranked = ranker.best();
    ASSERT_EQ(ranked.size(), 1u) << q.cipher;
    EXPECT_NEAR(ranked[0].score, best, 1e-9) << q.cipher;
    ++compared;
  }
  EXPECT_GE(compared, 10u);
}

TEST(Ranker, SharesOneModelBetweenThreads) {
  const auto quotations = bench::readCorpus(QB_CORPUS_PATH);
  ASSERT_GE(quotations.size(), 20u) << QB_CORPUS_PATH;
  const LanguageModel& model = englishModel();
  std::vector<std::vector<std::string>> alone(20), together(20);
  for (size_t i = 0; i < 20; ++i) alone[i] = texts(rank(model, quotations[i].cipher, 3));
  auto run = [&](size_t from) {
    for (size_t i = from; i < 20; i += 2) together[i] = texts(rank(model, quotations[i].cipher, 3));
  };
  std::thread other(run, 1);
  run(0);
  other.join();
  EXPECT_EQ(alone, together);
}

TEST(EnglishModel, NamesTheFileAndItsPackageWhenItCannotBeRead) {
  const std::string notAModel = ::testing::TempDir() + "/not-a-model.lm.bin";
  {
    std::FILE* f = std::fopen(notAModel.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is no language model\n", f);
    std::fclose(f);
  }
  for (const std::string& path :
       {std::string("/nonexistent/en-us.lm.bin"), ::testing::TempDir(), notAModel}) {
    std::unique_ptr<LanguageModel> model;
    const Status load = loadEnglishModel(path, &model);
    EXPECT_EQ(model, nullptr) << path;
    EXPECT_EQ(load.message(), "cannot read the language model " + path +
                                  " (from the Debian package pocketsphinx-en-us)");
  }
  std::remove(notAModel.c_str());
}

TEST(EnglishModel, KnowsWordsInAnyCaseAndSpellsTheRest) {
  const LanguageModel& model = englishModel();
  EXPECT_NE(model.wordId("THE"), LanguageModel::kNoWord);
  EXPECT_NE(model.wordId("DON'T"), LanguageModel::kNoWord);
  EXPECT_EQ(model.wordId("QXZV"), LanguageModel::kNoWord);
  const LanguageModel::WordId the = model.wordId("THE"), end = model.sentenceEnd();
  EXPECT_GT(model.wordScore(the, model.sentenceStart(), LanguageModel::kNoWord),
            model.wordScore(the, the, LanguageModel::kNoWord));
  EXPECT_LT(model.wordScore(end, the, LanguageModel::kNoWord), 0);
  // English spelling is likelier than a jumble; an undecided letter counts
  // as an average one.
  EXPECT_GT(model.spellingScore("STRENGTH"), model.spellingScore("XQZVJKPW"));
  EXPECT_NEAR(model.spellingScore("AB*"), model.spellingScore("AB") - std::log10(26.0), 1.0);
}

}  // namespace
}  // namespace qb
