// The ranked solve on small fixtures: a tiny dictionary and a fake model,
// so that each case shows the one thing it is about.
#include "pipeline/solve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/cracking_run.h"
#include "pipeline/wider_search.h"
#include "ranking/stopper.h"
#include "search/decryption.h"
#include "tests/rank_fake_model.h"
#include "tests/test_support.h"

namespace qb {
namespace {

using testing::FakeModel;
using testing::shippedResources;

std::vector<std::string> texts(const SolveResult& result) {
  std::vector<std::string> out;
  for (const Solution& s : result.solutions) out.push_back(s.text);
  return out;
}

SolveResult solveWith(const std::string& cryptogram, const WordTables& tables,
                      const FakeModel& model, bool widen) {
  SolveOptions options;
  options.top = 3;
  options.widen = widen;
  return solve(cryptogram, options, shippedResources(tables, &model));
}

// DOTH is not in the dictionary, but MOTH fits it: the search puts MOTH in
// its place, and gives no key that leaves DOTH's letters open.
TEST(RankedSolve, LeavesAWordUnmatchedThatFitsTheWrongWord) {
  const WordTables tables = loadWordTables("WE\nGO\nMOTH\n", "");
  const FakeModel model({{"WE", -1}, {"GO", -1}, {"DOTH", -2}, {"MOTH", -12}});
  const std::string cipher = "XF AMHQ PM";  // WE DOTH GO

  EXPECT_EQ(texts(solveWith(cipher, tables, model, false)), std::vector<std::string>{"WE MOTH GO"});
  // Without DOTH's word, its letters are filled from the words the model
  // knows; DOTH's O is GO's.
  const SolveResult wide = solveWith(cipher, tables, model, true);
  ASSERT_FALSE(wide.solutions.empty());
  EXPECT_EQ(wide.solutions[0].text, "WE DOTH GO");
  EXPECT_TRUE(wide.complete);
}

// The search's likeliest decoding is looked past only when it is doubtful:
// it holds a word that is not a real one, or reads unlikely (MOTH rare
// enough to pull three words under the score per word that English has).
TEST(RankedSolve, SearchesWiderOnlyWhenTheSearchsDecodingIsDoubtful) {
  const WordTables tables = loadWordTables("WE\nGO\nMOTH\n", "");
  const std::string cipher = "XF AMHQ PM";
  struct Case {
    double moth;
    std::string first;
  };
  for (const Case& c : {Case{-12, "WE DOTH GO"}, Case{-3, "WE MOTH GO"}}) {
    const FakeModel model({{"WE", -1}, {"GO", -1}, {"DOTH", -2}, {"MOTH", c.moth}});
    const SolveResult wide = solveWith(cipher, tables, model, true);
    ASSERT_FALSE(wide.solutions.empty()) << c.moth;
    EXPECT_EQ(wide.solutions[0].text, c.first) << c.moth;
  }
}

// Twenty letters decided by one long word, and ten two-letter words that
// each could be any of thirteen: with the long word the search is over at
// once; without it, the ten words alone have some 10^9 keys, which a search
// finds a few at a step. The wider search without the long word is cut
// short by its steps.
TEST(RankedSolve, AWiderSearchStopsAtItsBoundOfSteps) {
  std::string dictionary = "ABCDEFGHIJKLMNOPQRST\n";
  for (char c = 'A'; c < 'Z'; c += 2) {
    dictionary.push_back(c);
    dictionary.push_back(static_cast<char>(c + 1));
    dictionary.push_back('\n');
  }
  const WordTables tables = loadWordTables(dictionary, "");
  const FakeModel model({});  // every word scores as a rare listed one: doubtful
  const std::string hub = "BCDEFGHIJKLMNOPQRSTU";
  std::string cipher = hub;
  for (size_t i = 0; i < hub.size(); i += 2) cipher.append(" ").append(hub, i, 2);

  SolveOptions options;
  options.top = 1;
  options.skipFraction = 0;
  const SolveResult result = solve(cipher, options, shippedResources(tables, &model));
  ASSERT_FALSE(result.solutions.empty());
  EXPECT_EQ(result.solutions[0].text, "ABCDEFGHIJKLMNOPQRST AB CD EF GH IJ KL MN OP QR ST");
  EXPECT_TRUE(result.complete);
  // A search stops at the first report of its steps past its bound, and
  // reports every 256 steps.
  EXPECT_GT(result.widerSteps, 0u);
  EXPECT_LE(result.widerSteps, kWiderStepsInAll + 256);

  // The search without the long word, unbounded, goes on far longer.
  const auto parsed = parseCryptogram(cipher, tables.words, tables.contractionWords);
  std::vector<const Word*> rest;
  for (const Word* w : parsed->order) {
    if (w->getEncWord() != hub) rest.push_back(w);
  }
  const Decryption without(rest, 0);
  struct Count : KeySink {
    uint64_t keys = 0;
    void take(const KeyBatch& batch) override { keys += batch.size(); }
  } count;
  std::atomic<bool> stop{false};
  SearchControl control;
  control.helperThread = false;
  control.cancel = &stop;
  uint64_t steps = 0;
  const uint64_t far = 10 * kWiderStepsInAll;
  control.progress = [&](const SearchProgress& p) {
    steps = p.steps;
    if (steps >= far) stop = true;
  };
  EXPECT_EQ(without.decrypt(count, control), SearchResult::kCancelled);
  EXPECT_GE(steps, far);
}

// Two of six words are missing from the dictionary, and the share allows
// none: more words may stay unmatched, one at a time, until a key is found.
TEST(RankedSolve, AllowsMoreUnmatchedWordsWhenNothingFits) {
  const WordTables tables = loadWordTables("GO\nTO\nIT\nNOW\n", "");
  const FakeModel model(
      {{"WE", -1}, {"GO", -1}, {"TO", -1}, {"IT", -1}, {"NOW", -1}, {"DOTH", -2}});
  const std::string plain = "WE DOTH GO TO IT NOW";
  const std::string cipher = "XF AMHQ PM HM LH VMX";

  EXPECT_TRUE(solveWith(cipher, tables, model, false).solutions.empty());
  const SolveResult wide = solveWith(cipher, tables, model, true);
  ASSERT_FALSE(wide.solutions.empty());
  EXPECT_EQ(wide.solutions[0].text, plain);
  // Each of these searches ends within a few steps, long before a search
  // first looks at its steps: they still count toward the bound in all.
  EXPECT_GT(wide.widerSteps, 0u);
}

// Words past a third of the text are given up only by the wider shares
// that a ranked solve tries when nothing else fits, and the answer says so.
TEST(RankedSolve, GivesUpMoreThanAThirdOfTheWordsOnlyWhenNothingElseFits) {
  const WordTables tables = loadWordTables("GO\n", "");
  const FakeModel model({{"WE", -1}, {"GO", -1}, {"DOTH", -2}});
  const SolveResult wide = solveWith("XF AMHQ PM", tables, model, true);
  ASSERT_FALSE(wide.solutions.empty());
  EXPECT_EQ(wide.method, AnswerMethod::kWiderShare);
  EXPECT_GT(wide.skipUsed, 1.0 / 3);
  EXPECT_TRUE(wide.complete);
}

// Waits until the condition holds, but not for ever: a stopper that never
// fires fails the test instead of hanging it.
template <typename Condition>
bool eventually(Condition holds) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(Stopper, RaisesAFlagGivenAfterTheTimeIsUpAtOnce) {
  Stopper stopper(nullptr, Stopper::Clock::now());
  ASSERT_TRUE(eventually([&] { return stopper.fired(); }));
  std::atomic<bool> flag{false};
  const Stopper::Target target(stopper, &flag);
  EXPECT_TRUE(flag);
}

TEST(Stopper, RaisesTheTargetWhenCancelled) {
  std::atomic<bool> cancel{false}, flag{false};
  Stopper stopper(&cancel, Stopper::Clock::time_point::max());
  const Stopper::Target target(stopper, &flag);
  EXPECT_FALSE(stopper.fired());
  cancel = true;
  ASSERT_TRUE(eventually([&] { return flag.load(); }));
  EXPECT_TRUE(stopper.fired());
}

}  // namespace
}  // namespace qb
