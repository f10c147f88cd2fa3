#include "search/decryption.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <thread>

#include "search/search_word.h"
#include "tests/test_support.h"

namespace qb {
namespace {

// Builds cipher words with exactly the candidates given, each word from a
// dictionary of its own.
class Words {
 public:
  Words& add(std::string_view cipher, std::vector<std::string> candidates) {
    tables_.push_back(testing::tablesFrom(candidates));
    words_.emplace_back(cipher, tables_.back().words, tables_.back().contractionWords);
    return *this;
  }
  std::vector<const Word*> list() const {
    std::vector<const Word*> list;
    for (const Word& w : words_) list.push_back(&w);
    return list;
  }

 private:
  // Deques, because list() hands out pointers into words_ and each Word is built from references
  // into tables_: growth at the end of a deque leaves its elements in place, where a vector could
  // move them. tables_ comes first so that it is destroyed after words_.
  std::deque<WordTables> tables_;
  std::deque<Word> words_;
};

// A key as "cipher>plain" pairs in cipher order, "bad" for a bad key.
std::string shown(const Key& key) {
  if (key.isBadKey()) return "bad";
  std::string s;
  for (int c = 0; c < 26; ++c) {
    const char p = key.getKey()[static_cast<size_t>(c)];
    // A zero entry is a cipher letter without a plain letter and is left out.
    if (p != 0) s += std::string(s.empty() ? "" : " ") + static_cast<char>('A' + c) + ">" + p;
  }
  return s;
}

std::vector<std::string> keysOf(const Words& words, double fraction) {
  std::vector<std::string> shownKeys;
  for (const Key& k : Decryption(words.list(), fraction).getKeys()) shownKeys.push_back(shown(k));
  return shownKeys;
}

using Keys = std::vector<std::string>;

TEST(Decryption, TriesEveryAgreeingCandidateInOrder) {
  Words w;
  // EHT agrees with THE and DNA with AND. ABC agrees with neither, so it adds no key.
  w.add("XYZ", {"THE", "AND"}).add("ZYX", {"EHT", "DNA", "ABC"});
  EXPECT_EQ(keysOf(w, 0.1), (Keys{"X>T Y>H Z>E", "X>A Y>N Z>D"}));
}

TEST(Decryption, OneUnmatchedWordInTenIsWithinTheDefaultBudget) {
  Words ten;
  for (char c = 'A'; c < 'J'; ++c) ten.add(std::string(1, c), {std::string(1, c + 10)});
  ten.add("J", {"K"});  // K is taken by A
  EXPECT_EQ(keysOf(ten, 0.1), (Keys{"A>K B>L C>M D>N E>O F>P G>Q H>R I>S"}));

  Words twoInTen;
  for (char c = 'A'; c < 'I'; ++c) twoInTen.add(std::string(1, c), {std::string(1, c + 10)});
  // K and L are taken by A and B, so two words need a skip and the budget of one is overrun.
  twoInTen.add("I", {"K"}).add("J", {"L"});
  EXPECT_EQ(keysOf(twoInTen, 0.1), (Keys{"bad"}));

  Words oneInFive;
  for (char c = 'A'; c < 'E'; ++c) oneInFive.add(std::string(1, c), {std::string(1, c + 10)});
  // One skip is needed, but a tenth of five words is 0.5, which allows none.
  oneInFive.add("E", {"K"});
  EXPECT_EQ(keysOf(oneInFive, 0.1), (Keys{"bad"}));
}

TEST(Decryption, AWordIsLeftOutOnlyWhenNoCandidateLeadsToAKey) {
  Words w;
  w.add("AB", {"IT"}).add("CD", {"IS", "TO"}).add("EF", {"IN", "TA"});
  // IT for AB leaves CD and EF without candidates: two skips are too many,
  // so AB itself is left out, once.
  EXPECT_EQ(keysOf(w, 0.34), (Keys{"C>I D>S E>T F>A", "C>T D>O E>I F>N"}));
  EXPECT_EQ(keysOf(w, 0.1), (Keys{"bad"}));
}

TEST(Decryption, WordsWithoutCandidates) {
  Words none;
  none.add("AB", {}).add("CD", {});
  EXPECT_EQ(keysOf(none, 1), (Keys{""}));  // the empty starting key
  EXPECT_EQ(keysOf(none, 0.5), (Keys{"bad"}));

  Words single;
  single.add("AB", {});
  EXPECT_EQ(keysOf(single, 0.1), (Keys{"bad"}));
}

TEST(Decryption, TheLastWordWithoutAgreeingCandidateYieldsTheKeySoFar) {
  Words w;
  // Leaving out AB and taking AS would also cost one skip, but IT already led to a key, so that
  // key is not listed.
  w.add("AB", {"IT"}).add("CB", {"AS"});  // B is T already
  EXPECT_EQ(keysOf(w, 0.5), (Keys{"A>I B>T"}));
}

TEST(Decryption, FractionsThatAllowNothingGiveTheBadKey) {
  Words w;
  w.add("AB", {"IT"});
  for (double f : {-0.1, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(keysOf(w, f), (Keys{"bad"})) << f;
  }
  // Zero still allows a key that needs no skip, unlike the negative fractions above.
  EXPECT_EQ(keysOf(w, 0), (Keys{"A>I B>T"}));
}

TEST(Decryption, DuplicateCandidatesGiveDuplicateKeys) {
  Words w;
  w.add("AB", {"IT", "IT", "AT"}).add("BC", {"TO"});
  EXPECT_EQ(keysOf(w, 0), (Keys{"A>I B>T C>O", "A>I B>T C>O", "A>A B>T C>O"}));
}

// The budget is rounded down and capped at the number of words: 19 words at 0.1 give 1.9, so 1,
// and 3 words at 5 give 3. A negative or NaN fraction gives -1, which stays distinct from 0, where
// a key without skips is still allowed.
TEST(Decryption, SkipBudgetIsTheLargestCountWithinTheFraction) {
  struct Case {
    int words;
    double fraction;
    int budget;
  } cases[] = {
      {9, 0.1, 0},   {10, 0.1, 1},
      {19, 0.1, 1},  {20, 0.1, 2},
      {3, 0.34, 1},  {3, 1, 3},
      {3, 5, 3},     {4, 0, 0},
      {4, -0.5, -1}, {4, std::numeric_limits<double>::quiet_NaN(), -1},
  };
  for (const Case& c : cases) {
    Words w;
    for (int i = 0; i < c.words; ++i) w.add("A", {});
    EXPECT_EQ(Decryption(w.list(), c.fraction).skipBudget(), c.budget)
        << c.words << " words at " << c.fraction;
  }
}

TEST(Decryption, HelpersForPartialDecodings) {
  Key key;
  key.addInfo("AC", "TE");
  EXPECT_EQ(Decryption::replace("ABCA", key.getKey()), "T*ET");
  EXPECT_EQ(Decryption::percentCracked("T*ET"), 75.0);
  // Two of three is 66.67 percent, and the fraction is dropped.
  EXPECT_EQ(Decryption::percentCracked("AB*"), 66.0);
  EXPECT_EQ(Decryption::percentCracked(""), 0.0);
  // Marks the plain letters already given out, which a * in the pattern may not stand for.
  std::array<bool, 26> used{};
  used['T' - 'A'] = used['E' - 'A'] = true;
  EXPECT_TRUE(Decryption::isPossibility("TOET", "T*ET", used));
  EXPECT_FALSE(Decryption::isPossibility("TEET", "T*ET", used));  // E is taken
  EXPECT_FALSE(Decryption::isPossibility("SOET", "T*ET", used));  // A decodes to T
}

TEST(Decryption, StreamsBatchesThatAddUpToTheKeys) {
  const WordTables& t = testing::shippedTables();
  const Word a("XYZ", t.words, t.contractionWords), b("QRST", t.words, t.contractionWords);
  const std::vector<const Word*> words = {&a, &b};
  const Decryption decryption(words, 0);
  struct Collect : KeySink {
    std::vector<Key> keys;
    size_t batches = 0;
    void take(const KeyBatch& batch) override {
      ++batches;
      for (size_t i = 0; i < batch.size(); ++i) {
        keys.push_back(batch.key(i));
        // Rebuilds the mask from the finished key, to compare it with the one the batch reports
        // for all its keys.
        uint32_t decided = 0;
        for (int c = 0; c < 26; ++c) decided |= isDecided(keys.back().getKey()[c]) ? 1u << c : 0;
        EXPECT_EQ(decided, batch.decidedLetters());
      }
    }
  } collect;
  ASSERT_EQ(decryption.decrypt(collect), SearchResult::kFound);
  EXPECT_EQ(collect.keys, decryption.getKeys());
  // The keys of one choice for XYZ come as one batch.
  EXPECT_EQ(collect.batches, static_cast<size_t>(a.getNumPossibleWords()));
  EXPECT_GT(collect.keys.size(), 100000u);
}

TEST(KeyBatch, DecidedLettersAreTheEntriesFromAToZ) {
  Key::Table base{};
  const char entries[] = {'A', 'Z', '@', '[', 'a', '\x80', '\xff', 'M', '\'', 'Q'};
  uint32_t expected = 0;
  for (size_t c = 0; c < 26; ++c) {
    // Ten entries and a step of 7 share no factor, so the first ten letters already meet every
    // entry. Among them are @ and [, the direct neighbours of A and Z, and bytes that are negative
    // where char is signed.
    base[c] = entries[(c * 7) % std::size(entries)];
    if (isDecided(base[c])) expected |= 1u << c;
  }
  EXPECT_EQ(KeyBatch(base, nullptr, {}).decidedLetters(), expected);
  SearchWord last{};
  // C and Z are undecided in the base, holding 'a' and '\x80', so both bits must come from the
  // last word.
  last.letterMask = 1u << 2 | 1u << 25;
  EXPECT_EQ(KeyBatch(base, &last, {}).decidedLetters(), expected | last.letterMask);
}

TEST(KeyBatchList, GivesBackEveryBatchInOrder) {
  // Only the identity of the last words matters to the list.
  const SearchWord first{}, second{};
  Key::Table a{}, b{};
  a[0] = 'T';
  a[7] = 'H';
  b[7] = 'E';  // changes H, drops A's letter
  b[25] = 'Q';
  std::vector<uint32_t> ascending;
  // The gaps repeat as 4, 1, 2, giving 3, 7, 8, 10, 14 and so on.
  for (uint32_t c = 3; c < 600000; c += 1 + c % 7) ascending.push_back(c);
  struct Held {
    Key::Table base;
    const SearchWord* last;
    std::vector<uint32_t> chosen;
  };
  const std::vector<Held> batches = {
      {a, &first, {0, 5, 300000, 7, 4294967295u, 0}},  // any order, any size
      {a, nullptr, {}},                                // one key: the base
      {b, &second, {}},                                // no keys
      {b, &first, ascending},
      {a, &second, {42}},
  };
  KeyBatchList list;
  size_t keys = 0;
  for (const Held& h : batches) {
    const KeyBatch batch(h.base, h.last, h.chosen);
    list.add(batch);
    keys += batch.size();
  }
  EXPECT_EQ(list.keys(), keys);
  // Ascending candidates take less than their 32 bits.
  EXPECT_LT(list.memoryUse(), sizeof(uint32_t) * ascending.size());
  size_t at = 0;
  EXPECT_TRUE(list.forEach([&](const KeyBatch& batch) {
    const Held& h = batches[at++];
    EXPECT_EQ(batch.base(), h.base) << at;
    EXPECT_EQ(batch.last(), h.last) << at;
    EXPECT_EQ(std::vector<uint32_t>(batch.chosen().begin(), batch.chosen().end()), h.chosen) << at;
    return true;
  }));
  EXPECT_EQ(at, batches.size());
  at = 0;
  // The callback returns true for the first batch and false for the second, which must end the
  // walk there.
  EXPECT_FALSE(list.forEach([&](const KeyBatch&) { return ++at < 2; }));
  EXPECT_EQ(at, 2u);
  list.clear();
  EXPECT_EQ(list.keys(), 0u);
  EXPECT_EQ(list.memoryUse(), 0u);
  // With no batches left the callback is not called, so its false cannot show in the result.
  EXPECT_TRUE(list.forEach([](const KeyBatch&) { return false; }));
}

TEST(Decryption, StopsWhenCancelled) {
  const WordTables& t = testing::shippedTables();
  const Word a("ABCDE", t.words, t.contractionWords), b("FGHIJ", t.words, t.contractionWords),
      c("KLMNO", t.words, t.contractionWords);
  const std::vector<const Word*> words = {&a, &b, &c};
  // Raised before the search starts, so even the first check must see it.
  std::atomic<bool> cancel{true};
  struct Count : KeySink {
    void take(const KeyBatch&) override {}
  } sink;
  SearchControl control;
  control.cancel = &cancel;
  EXPECT_EQ(Decryption(words, 0).decrypt(sink, control), SearchResult::kCancelled);
}

// Three words with far more keys than a test waits for: a search that only
// a stop ends.
struct ManyKeys {
  const WordTables& t = testing::shippedTables();
  const Word a{"ABCDE", t.words, t.contractionWords}, b{"FGHIJ", t.words, t.contractionWords},
      c{"KLM", t.words, t.contractionWords};
  const std::vector<const Word*> words = {&c, &a, &b};
};

TEST(Decryption, StopsWhenCancelledMidwayWithEitherThreading) {
  // The sink raises the flag after some keys: the search, and any second
  // thread, must stop and hand on nothing more.
  const ManyKeys many;
  struct Stopper : KeySink {
    std::atomic<bool> cancel{false};
    size_t keys = 0;
    void take(const KeyBatch& batch) override {
      EXPECT_FALSE(cancel.load()) << "a batch after the stop";
      keys += batch.size();
      if (keys >= 100000) cancel = true;
    }
  };
  for (const auto& [helper, eager] : {std::pair{false, false}, {true, false}, {true, true}}) {
    Stopper stopper;
    SearchControl control;
    control.cancel = &stopper.cancel;
    control.helperThread = helper;
    control.eagerHelper = eager;
    EXPECT_EQ(Decryption(many.words, 0).decrypt(stopper, control), SearchResult::kCancelled)
        << helper << eager;
    EXPECT_LT(stopper.keys, 1000000u) << helper << eager;
  }
}

TEST(Decryption, StopsWhenCancelledFromAnotherThreadWithEitherThreading) {
  // The flag is raised by another thread once keys come, as a stopper or
  // Ctrl-C raises it: the walk may then be waiting for its helper, which
  // must see the flag by itself.
  const ManyKeys many;
  struct Counting : KeySink {
    std::atomic<size_t> keys{0};
    void take(const KeyBatch& batch) override {
      keys += batch.size();
      keys.notify_all();
    }
  };
  for (const auto& [helper, eager] : {std::pair{false, false}, {true, false}, {true, true}}) {
    Counting counting;
    std::atomic<bool> cancel{false};
    SearchControl control;
    control.cancel = &cancel;
    control.helperThread = helper;
    control.eagerHelper = eager;
    std::thread stopping([&] {
      counting.keys.wait(0);
      cancel = true;
    });
    EXPECT_EQ(Decryption(many.words, 0).decrypt(counting, control), SearchResult::kCancelled)
        << helper << eager;
    stopping.join();
  }
}

}  // namespace
}  // namespace qb
