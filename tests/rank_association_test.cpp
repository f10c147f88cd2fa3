// The association of words from WordNet, and the close calls it settles.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/wordnet_files.h"
#include "ranking/close_calls.h"
#include "scoring/association.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

const Association& wordNet() {
  static std::unique_ptr<Association> association;
  static const Status loaded = loadWordNet(defaultWordNetDir(), &association);
  EXPECT_TRUE(loaded.ok()) << loaded.message();  // a test without its data fails
  if (!association) std::abort();
  return *association;
}

TEST(WordNetAssociation, RelatedWordsAboveUnrelatedOnes) {
  // (word, related, unrelated): each pair's association above the other's.
  const struct {
    std::string word, related, unrelated;
  } cases[] = {
      {"FAIL", "SUCCEED", "JAIL"},       // antonyms
      {"LIFE", "LIVED", "LIKED"},        // a derivation, through an inflection
      {"SUCCEEDED", "FAILS", "JAILED"},  // inflections of antonyms
      {"DOG", "PUPPY", "DOE"},           // a hyponym
      {"SING", "SONG", "SINK"},          // a derivation
      {"BIRD", "FEATHER", "FEATURE"},    // the other's gloss
  };
  for (const auto& c : cases) {
    const double related = wordNet().pair(c.word, c.related);
    const double unrelated = wordNet().pair(c.word, c.unrelated);
    EXPECT_GT(related, unrelated) << c.word << " " << c.related << " " << c.unrelated;
    EXPECT_GT(related, 0) << c.word << " " << c.related;
    // Symmetric.
    EXPECT_EQ(related, wordNet().pair(c.related, c.word)) << c.word << " " << c.related;
  }
  EXPECT_EQ(wordNet().pair("FAIL", "JAIL"), 0);
}

TEST(WordNetAssociation, InflectionsCountAsTheirBaseWord) {
  // (form, its base word, a word related to the base only): regular endings
  // and the exception lists (SANG, MICE). A form that is a lemma of its own
  // too (SINGING, a noun) keeps its own senses beside its base's.
  const struct {
    std::string form, base, related;
  } cases[] = {
      {"SINGS", "SING", "SONG"},       {"SINGING", "SING", "SONG"},
      {"SANG", "SING", "SONG"},        {"BIRDS", "BIRD", "FEATHER"},
      {"MICE", "MOUSE", "RODENT"},     {"FAILED", "FAIL", "SUCCEED"},
      {"HAPPIER", "HAPPY", "UNHAPPY"}, {"CARRIED", "CARRY", "TRANSPORT"},
  };
  for (const auto& c : cases) {
    EXPECT_GT(wordNet().pair(c.form, c.base), 0.5) << c.form;
    EXPECT_GT(wordNet().pair(c.form, c.related), 0) << c.form;
  }
  EXPECT_DOUBLE_EQ(wordNet().pair("SINGS", "SING"), 1.0);
  // What follows an apostrophe does not count.
  EXPECT_DOUBLE_EQ(wordNet().pair("BIRD'S", "BIRD"), 1.0);
}

TEST(WordNetAssociation, WordsWithoutMeaningOfTheirOwnAreAssociatedWithNothing) {
  for (const std::string word : {"THE", "OF", "IS", "WOULD", "QXZV", ""}) {
    EXPECT_EQ(wordNet().pair(word, word), 0) << word;
    EXPECT_EQ(wordNet().pair(word, "LIFE"), 0) << word;
  }
}

// The tables made on a thread of their own while another thread already
// looks words up: each lookup waits for them, and finds what it would have.
TEST(WordNetAssociation, PreparedWhileLookedUpGivesTheSamePairs) {
  const std::pair<const char*, const char*> pairs[] = {
      {"FAIL", "SUCCEED"}, {"SANG", "SONG"}, {"MICE", "RODENT"}, {"BIRD", "FEATURE"}};
  std::unique_ptr<Association> fresh;
  const Status loaded = loadWordNet(defaultWordNetDir(), &fresh);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  std::thread preparing([&] { fresh->prepare(); });
  std::vector<double> found;
  for (const auto& [a, b] : pairs) found.push_back(fresh->pair(a, b));
  preparing.join();
  fresh->prepare();  // once more: nothing to do
  for (size_t i = 0; i < std::size(pairs); ++i) {
    const auto& [a, b] = pairs[i];
    EXPECT_EQ(found[i], wordNet().pair(a, b)) << a << " " << b;
    EXPECT_EQ(fresh->pair(a, b), found[i]) << a << " " << b;
  }
}

// Every lemma of every index is found where it stands, and a key between
// two lemmas is not: the tables of the files' lines miss none.
TEST(WordNetFiles, FindsEveryLemmaOfTheIndexesAndNothingElse) {
  std::unique_ptr<WordNetFiles> files;
  const Status opened = WordNetFiles::open(defaultWordNetDir(), &files);
  ASSERT_TRUE(opened.ok()) << opened.message();
  const char* names[] = {"noun", "verb", "adj", "adv"};
  for (size_t p = 0; p < WordNetFiles::kPosCount; ++p) {
    const auto pos = static_cast<WordNetFiles::Pos>(p);
    std::ifstream index(defaultWordNetDir() + "/index." + names[p]);
    ASSERT_TRUE(index) << names[p];
    std::set<std::string> lemmas;
    for (std::string line; std::getline(index, line);) {
      if (!line.empty() && line[0] != ' ') lemmas.insert(line.substr(0, line.find(' ')));
    }
    EXPECT_GT(lemmas.size(), 3000u) << names[p];
    size_t missed = 0, wrong = 0;
    for (const std::string& lemma : lemmas) {
      missed += files->senses(lemma, pos).empty() ? 1 : 0;
      for (const std::string& other : {lemma + "_", lemma.substr(0, lemma.size() - 1) + "~"}) {
        wrong += !lemmas.contains(other) && !files->senses(other, pos).empty() ? 1 : 0;
      }
    }
    EXPECT_EQ(missed, 0u) << names[p];
    EXPECT_EQ(wrong, 0u) << names[p];
  }
  // The exception lists are searched the same way.
  const std::vector<WordNetFiles::Base> bases = files->bases("sang");
  EXPECT_TRUE(std::any_of(bases.begin(), bases.end(), [](const WordNetFiles::Base& b) {
    return b.lemma == "sing" && b.pos == WordNetFiles::kVerb;
  }));
}

// A small WordNet of its own: licence lines that start with a blank, keys
// that begin other keys, a file whose last line has no line end, and a key
// on the line of another (as an exception's base form stands).
TEST(WordNetFields, GivesTheRunsOfNonBlanksInTurn) {
  const struct {
    std::string_view line;
    size_t skipped;
    std::vector<std::string_view> fields;
  } cases[] = {
      {"02084071 05 n 03 dog 0", 0, {"02084071", "05", "n", "03", "dog", "0"}},
      {"  a  b ", 0, {"a", "b"}},
      {"", 0, {}},
      {"   ", 0, {}},
      {"a b c d", 2, {"c", "d"}},
      {"a b c d", 4, {}},
      {"a b", 1000000, {}},
  };
  for (const auto& c : cases) {
    WordNetFields fields(c.line);
    fields.skip(c.skipped);
    std::vector<std::string_view> got;
    for (std::string_view f = fields.next(); !f.empty(); f = fields.next()) got.push_back(f);
    EXPECT_EQ(got, c.fields) << '"' << c.line << "\" after " << c.skipped;
    EXPECT_TRUE(fields.next().empty());
  }
}

TEST(WordNetFiles, FindsKeysAtLineStartsOnly) {
  const TempFolder folder;
  const std::string licence = "  1 This software and database is being provided\n  2 \n";
  for (const char* pos : {"noun", "verb", "adj", "adv"}) {
    folder.write(std::string("index.") + pos, licence + "ab n 1 0 1 0 00000000\n");
    folder.write(std::string("data.") + pos, "00000000 03 n 01 ab 0 000 | a gloss\n");
    folder.write(std::string(pos) + ".exc", "zz zz\n");
  }
  folder.write("index.noun", licence +
                                 "ab n 1 0 1 0 00000000\n"
                                 "abc n 1 0 1 0 00000000\n"
                                 "b n 2 0 2 0 00000000 00000000");
  folder.write("verb.exc", "sang sing\nsung sing");
  folder.write("index.verb", "sing v 1 0 1 0 00000000\n");
  std::unique_ptr<WordNetFiles> files;
  const Status opened = WordNetFiles::open(folder.path().string(), &files);
  ASSERT_TRUE(opened.ok()) << opened.message();
  const struct {
    std::string_view lemma;
    size_t senses;
  } cases[] = {{"ab", 1}, {"abc", 1}, {"b", 2}, {"a", 0}, {"abcd", 0}, {"", 0},
               {"1", 0},  {"2", 0},   {"n", 0}, {"c", 0}, {"abc n", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(files->senses(c.lemma, WordNetFiles::kNoun).size(), c.senses) << c.lemma;
    EXPECT_EQ(files->senseCount(c.lemma, WordNetFiles::kNoun), c.senses) << c.lemma;
  }
  for (std::string_view form : {"sang", "sung"}) {
    const std::vector<WordNetFiles::Base> bases = files->bases(form);
    ASSERT_EQ(bases.size(), 1u) << form;
    EXPECT_EQ(bases[0].lemma, "sing");
    EXPECT_EQ(bases[0].pos, WordNetFiles::kVerb);
  }
  EXPECT_TRUE(files->bases("sing s").empty());
}

// Data lines are read from their files as asked for: a line longer than
// any read, the first line, a last line without its end, and offsets that
// start no line.
TEST(WordNetFiles, ReadsADataLineWholeWhereOneStarts) {
  const TempFolder folder;
  for (const char* pos : {"noun", "verb", "adj", "adv"}) {
    folder.write(std::string("index.") + pos, "ab n 1 0 1 0 00000000\n");
    folder.write(std::string("data.") + pos, "x\n");
    folder.write(std::string(pos) + ".exc", "zz zz\n");
  }
  const std::string first = "00000000 03 n 01 ab 0 000 | a gloss";
  std::string longLine = "00000036 03 n 01 cd 0 000 |";
  while (longLine.size() < 1500) longLine += " and so on";
  const std::string last = "00001538 03 n 01 ef 0 000 | the end";
  folder.write("data.noun", first + "\n" + longLine + "\n" + last);
  std::unique_ptr<WordNetFiles> files;
  const Status opened = WordNetFiles::open(folder.path().string(), &files);
  ASSERT_TRUE(opened.ok()) << opened.message();
  const auto lastStart = static_cast<uint32_t>(first.size() + 1 + longLine.size() + 1);
  const struct {
    uint32_t offset;
    std::string line;
  } cases[] = {{0, first},
               {static_cast<uint32_t>(first.size() + 1), longLine},
               {lastStart, last},
               {1, ""},
               {static_cast<uint32_t>(first.size()), ""},
               {lastStart + 3, ""},
               {lastStart + static_cast<uint32_t>(last.size()), ""},
               {1u << 30, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(files->synset(WordNetFiles::kNoun, c.offset), c.line) << c.offset;
  }
  EXPECT_EQ(files->synset(WordNetFiles::kVerb, 0), "x");
}

TEST(WordNetAssociation, AMissingFolderNamesAFileAndThePackage) {
  std::unique_ptr<Association> association;
  const Status load = loadWordNet("/no/such/wordnet", &association);
  EXPECT_EQ(association, nullptr);
  EXPECT_TRUE(load.isNotFound());
  EXPECT_EQ(load.message(),
            "cannot read WordNet's /no/such/wordnet/index.noun: No such file or directory (from "
            "the Debian package wordnet-base)");
  // Turned off, nothing is loaded and nothing is wrong.
  const Status off = loadWordNet(WordNetChoice{"/no/such/wordnet", true}, &association);
  EXPECT_EQ(association, nullptr);
  EXPECT_TRUE(off.ok());
}

// An association given pair by pair; it counts the questions.
class FakeAssociation : public Association {
 public:
  explicit FakeAssociation(std::map<std::pair<std::string, std::string>, double> pairs)
      : pairs_(std::move(pairs)) {}
  double pair(std::string_view a, std::string_view b) const override {
    ++asked_;
    for (const auto& key :
         {std::pair{std::string(a), std::string(b)}, std::pair{std::string(b), std::string(a)}}) {
      const auto it = pairs_.find(key);
      if (it != pairs_.end()) return it->second;
    }
    return 0;
  }
  int asked() const { return asked_; }

 private:
  std::map<std::pair<std::string, std::string>, double> pairs_;
  mutable std::atomic<int> asked_{0};
};

std::vector<RankedDecoding> decodings(const std::vector<std::pair<std::string, double>>& scored) {
  std::vector<RankedDecoding> out;
  for (const auto& [text, score] : scored) out.push_back({text, std::string(26, '*'), score});
  return out;
}

std::vector<std::string> texts(const Settled& settled) {
  std::vector<std::string> out;
  for (const SettledDecoding& d : settled.decodings) out.push_back(d.decoding.text);
  return out;
}

TEST(CloseCalls, TheAssociationDecidesOnlyWithinTheWindow) {
  const FakeAssociation association({{{"FAIL", "SUCCEED"}, 0.5}, {{"SINK", "BIRD"}, 0.5}});
  const CloseCallWeights weights{2.0, 8.0, 1.0};
  const struct {
    std::vector<std::pair<std::string, double>> scored;
    std::vector<std::string> expected;
  } cases[] = {
      // A close call: FAIL goes first.
      {{{"TO JAIL IS TO SUCCEED", -10.0}, {"TO FAIL IS TO SUCCEED", -11.5}},
       {"TO FAIL IS TO SUCCEED", "TO JAIL IS TO SUCCEED"}},
      // A clear 3-gram lead stands, however strong the association behind it.
      {{{"TO JAIL IS TO SUCCEED", -10.0}, {"TO FAIL IS TO SUCCEED", -12.5}},
       {"TO JAIL IS TO SUCCEED", "TO FAIL IS TO SUCCEED"}},
      // Only the close ones are reordered; the rest follow by score.
      {{{"A BIRD WILL SING", -20.0},
        {"A BIRD WILL SINK", -21.0},
        {"A WORD WILL SING", -21.5},
        {"A BIRD WILL LINK", -23.0}},
       {"A BIRD WILL SINK", "A BIRD WILL SING", "A WORD WILL SING", "A BIRD WILL LINK"}},
      // Ties keep the scores' order.
      {{{"ONE TWO", -5.0}, {"TWO ONE", -5.0}}, {"ONE TWO", "TWO ONE"}},
  };
  for (const auto& c : cases) {
    const Settled settled = settleCloseCalls(decodings(c.scored), &association, 10, weights);
    EXPECT_EQ(texts(settled), c.expected) << c.scored[0].first;
  }
}

TEST(CloseCalls, AClearLeadNeverAsksTheAssociation) {
  const FakeAssociation association({{{"FAIL", "SUCCEED"}, 1000.0}});
  const Settled settled = settleCloseCalls(
      decodings({{"TO JAIL IS TO SUCCEED", -10.0}, {"TO FAIL IS TO SUCCEED", -12.01}}),
      &association, 1, CloseCallWeights{2.0, 8.0, 1.0});
  EXPECT_EQ(texts(settled), std::vector<std::string>{"TO JAIL IS TO SUCCEED"});
  EXPECT_EQ(association.asked(), 0);
  EXPECT_FALSE(settled.decodings[0].association);
  ASSERT_TRUE(settled.margin);
  EXPECT_NEAR(*settled.margin, 2.01, 1e-9);
  EXPECT_FALSE(settled.close);
}

TEST(CloseCalls, TheMarginSaysHowSureTheFirstIs) {
  const FakeAssociation association({{{"FAIL", "SUCCEED"}, 0.25}});
  const CloseCallWeights weights{2.0, 8.0, 1.0};
  // JAIL -10, FAIL -11.5 + 8 * 0.25 = -9.5: FAIL first by 0.5, a close call.
  const Settled close = settleCloseCalls(
      decodings({{"TO JAIL IS TO SUCCEED", -10.0}, {"TO FAIL IS TO SUCCEED", -11.5}}), &association,
      1, weights);
  EXPECT_EQ(texts(close), std::vector<std::string>{"TO FAIL IS TO SUCCEED"});
  ASSERT_TRUE(close.margin);
  EXPECT_NEAR(*close.margin, 0.5, 1e-9);
  EXPECT_TRUE(close.close);
  // Without an association the scores alone give the order and the margin.
  const Settled alone = settleCloseCalls(
      decodings({{"TO JAIL IS TO SUCCEED", -10.0}, {"TO FAIL IS TO SUCCEED", -11.5}}), nullptr, 2,
      weights);
  EXPECT_EQ(texts(alone),
            (std::vector<std::string>{"TO JAIL IS TO SUCCEED", "TO FAIL IS TO SUCCEED"}));
  EXPECT_NEAR(*alone.margin, 1.5, 1e-9);
  EXPECT_FALSE(alone.close);
  // One decoding: nothing to compare it with, so sure.
  const Settled one = settleCloseCalls(decodings({{"ONLY", -3.0}}), &association, 1, weights);
  EXPECT_FALSE(one.margin);
  EXPECT_FALSE(one.close);
}

TEST(CloseCalls, TextAssociationSumsThePairsOfDistinctDecidedWords) {
  const FakeAssociation association(
      {{{"FAIL", "SUCCEED"}, 0.5}, {{"FAIL", "TRY"}, 0.25}, {{"SUCCEED", "TRY"}, 0.125}});
  EXPECT_DOUBLE_EQ(textAssociation(association, "FAIL, TRY TO SUCCEED; FAIL."), 0.875);
  EXPECT_DOUBLE_EQ(textAssociation(association, "FAIL, TRY TO SUCC**D."), 0.25);
}

}  // namespace
}  // namespace qb::testing
