// The ranked solve on small fixtures: a tiny dictionary and a fake model,
// so that each case shows the one thing it is about.
#include "solve/solve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "rank/stopper.h"
#include "tests/rank_fake_model.h"

namespace qb {
namespace {

using testing::FakeModel;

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
  return solve(cryptogram, tables, &model, options);
}

// DOTH is not in the dictionary, but MOTH fits it: the search puts MOTH in
// its place, and gives no key that leaves DOTH's letters open.
TEST(RankedSolve, LeavesAWordUnmatchedThatFitsTheWrongWord) {
  const WordTables tables = loadWordTables("WE\nGO\nMOTH\n", "");
  const FakeModel model({{"WE", -1}, {"GO", -1}, {"DOTH", -2}, {"MOTH", -8}});
  const std::string cipher = "XF AMHQ PM";  // WE DOTH GO

  EXPECT_EQ(texts(solveWith(cipher, tables, model, false)), std::vector<std::string>{"WE MOTH GO"});
  // Without DOTH's word, its letters are filled from the words the model
  // knows; DOTH's O is GO's.
  const SolveResult wide = solveWith(cipher, tables, model, true);
  ASSERT_FALSE(wide.solutions.empty());
  EXPECT_EQ(wide.solutions[0].text, "WE DOTH GO");
  EXPECT_TRUE(wide.complete);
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
}

// Words past a third of the text are never given up: a text of two unknown
// words out of three has no decoding.
TEST(RankedSolve, GivesUpNoMoreThanAThirdOfTheWords) {
  const WordTables tables = loadWordTables("GO\n", "");
  const FakeModel model({{"WE", -1}, {"GO", -1}, {"DOTH", -2}});
  const SolveResult wide = solveWith("XF AMHQ PM", tables, model, true);
  EXPECT_TRUE(wide.solutions.empty());
  EXPECT_EQ(wide.keys, 0u);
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
