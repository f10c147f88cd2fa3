// The fast key search and cracking run against the plain reference, on
// random small cases and on the quotation corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

#include "search/decryption.h"
#include "tests/reference_search.h"
#include "tests/test_support.h"
#include "words/cipher_words.h"

namespace qb::testing {
namespace {

constexpr double kFractions[] = {0, 0.1, 0.34, 0.5, 1};

std::string randomText(std::mt19937& random, std::string_view alphabet, int minLength,
                       int maxLength) {
  std::uniform_int_distribution<int> length(minLength, maxLength);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (int i = length(random); i > 0; --i) text += alphabet[pick(random)];
  return text;
}

struct RandomCase {
  WordTables tables;
  std::vector<std::string> tokens;
};

RandomCase makeCase(std::mt19937& random) {
  std::vector<std::string> dictionary, contractions;
  const int entries = std::uniform_int_distribution<int>(5, 40)(random);
  for (int i = 0; i < entries; ++i) {
    dictionary.push_back(randomText(random, "ABCDEFGS", 1, 5));
    if (random() % 8 == 0) dictionary.push_back(dictionary.back());  // duplicates count twice
  }
  for (int i = 0; i < 6; ++i) contractions.push_back(randomText(random, "abcdst", 2, 5));
  RandomCase c{tablesFrom(dictionary, contractions), {}};
  const int words = std::uniform_int_distribution<int>(1, 8)(random);
  for (int i = 0; i < words; ++i) {
    std::string token = randomText(random, "ABCDEFGHIJ", 0, 5);
    if (random() % 4 == 0) {
      const size_t at = random() % (token.size() + 1);
      token.insert(token.begin() + static_cast<long>(at), '\'');
      if (random() % 3 == 0) {
        token.insert(token.begin() + static_cast<long>(random() % (token.size() + 1)), '\'');
      }
    }
    if (random() % 6 == 0) token += ",";
    if (random() % 10 == 0) token = "42";
    c.tokens.push_back(token);
  }
  return c;
}

// The case's cipher words in input order, each token's letters and
// apostrophes, as the cracking run makes them; *owned keeps them alive.
std::vector<const Word*> cipherWords(const RandomCase& c,
                                     std::vector<std::unique_ptr<Word>>* owned) {
  std::vector<const Word*> words;
  for (const std::string& t : c.tokens) {
    std::string kept;
    for (char ch : t) {
      if ((ch >= 'A' && ch <= 'Z') || ch == '\'') kept += ch;
    }
    owned->push_back(std::make_unique<Word>(kept, c.tables.words, c.tables.contractionWords));
    words.push_back(owned->back().get());
  }
  return words;
}

std::string join(const std::vector<std::string>& tokens) {
  std::string text;
  for (const std::string& t : tokens) text += (text.empty() ? "" : " ") + t;
  return text;
}

// The words' keys against the reference's at every fraction; how many
// fractions were compared (the reference gives up on the largest).
int compareWithReference(const std::vector<const Word*>& words, const std::string& text) {
  int compared = 0;
  for (double fraction : kFractions) {
    const auto expected = referenceKeys(words, fraction, 2'000'000);
    if (!expected) continue;
    const Decryption decryption(words, fraction);
    EXPECT_EQ(decryption.getKeys(), *expected)
        << "cryptogram \"" << text << "\", fraction " << fraction;
    if (::testing::Test::HasFailure()) break;
    ++compared;
  }
  return compared;
}

// The same for a case's words each with candidates of its own.
int compareWithReference(const RandomCase& c) {
  std::vector<std::unique_ptr<Word>> owned;
  return compareWithReference(cipherWords(c, &owned), join(c.tokens));
}

TEST(ReferenceCheck, RandomSmallCasesGiveTheSameKeysInTheSameOrder) {
  std::mt19937 random(20261213);
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    const RandomCase c = makeCase(random);
    compared += compareWithReference(c);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(compared, 1500);
}

// Cryptograms whose later words share no letter with each other, only with
// the first word, or repeat a word: once no word may be skipped, the keys of
// such words are walked over plain candidate lists.
TEST(ReferenceCheck, RandomTailsGiveTheSameKeysInTheSameOrder) {
  std::mt19937 random(1412);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> dictionary;
    const int entries = std::uniform_int_distribution<int>(20, 60)(random);
    for (int i = 0; i < entries; ++i) {
      dictionary.push_back(randomText(random, "ABCDEFGHIJKL", 1, 4));
      if (random() % 8 == 0) dictionary.push_back(dictionary.back());
    }
    RandomCase c{tablesFrom(dictionary, {}), {randomText(random, "ABCD", 1, 4)}};
    std::string fresh = "EFGHIJKLMNOPQRSTUVWXYZ";
    const int later = std::uniform_int_distribution<int>(2, 5)(random);
    for (int i = 0; i < later && !fresh.empty(); ++i) {
      if (random() % 5 == 0) {  // the same cipher word again
        c.tokens.push_back(c.tokens.back());
        continue;
      }
      const size_t take = std::min<size_t>(fresh.size(), 1 + random() % 3);
      std::string token = fresh.substr(0, take);
      fresh.erase(0, take);
      if (random() % 2 == 0) {
        token.insert(token.begin() + static_cast<long>(random() % (token.size() + 1)),
                     c.tokens.front()[random() % c.tokens.front().size()]);
      }
      c.tokens.push_back(token);
    }
    compared += compareWithReference(c);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(compared, 1000);
}

// Cryptograms whose words share letters with each other, some of them said
// again, and dictionaries that leave some words without a fitting entry:
// while a word may still be skipped, such words are walked over plain
// candidate lists too, a skipped word leaving its letters to later words.
TEST(ReferenceCheck, RandomSharingTailsWithSkipsLeftGiveTheSameKeysInTheSameOrder) {
  std::mt19937 random(2026);
  int compared = 0;
  for (int round = 0; round < 600; ++round) {
    std::vector<std::string> dictionary;
    const int entries = std::uniform_int_distribution<int>(15, 60)(random);
    for (int i = 0; i < entries; ++i) {
      dictionary.push_back(randomText(random, "ABCDEFGHIJKL", 1, 4));
      if (random() % 8 == 0) dictionary.push_back(dictionary.back());
    }
    RandomCase c{tablesFrom(dictionary, {}), {}};
    // Few cipher letters among many words: most words share some.
    const std::string letters = std::string("MNOPQRSTUVWX").substr(0, 5 + random() % 6);
    const int words = std::uniform_int_distribution<int>(4, 12)(random);
    for (int i = 0; i < words; ++i) {
      if (!c.tokens.empty() && random() % 4 == 0) {  // a word said again
        c.tokens.push_back(c.tokens[random() % c.tokens.size()]);
        continue;
      }
      c.tokens.push_back(randomText(random, letters, 1, 4));
    }
    // As the cracking run parses them: the same cipher word shares its
    // candidates, as the search's repeated words need.
    const std::string text = join(c.tokens);
    const auto parsed = parseCryptogram(text, c.tables.words, c.tables.contractionWords);
    compared += compareWithReference(parsed->order, text);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(compared, 1500);
}

// Cases that the random ones find only now and then, each with its
// dictionary. Once skips use the budget up, a word said again whose first
// time was left out is not a repeat: it must take a candidate of its own;
// and which letters each word decides first depends on which words were
// left out, not only on how many.
TEST(ReferenceCheck, TailCasesGiveTheSameKeysInTheSameOrder) {
  struct Case {
    const char* dictionary;
    const char* cryptogram;
  };
  const Case cases[] = {
      {"L HLH HLH JIJ HF GAD FBFL K GDA BE GJIG GJIG L JL A DLG J EI EIDD EGH I I JDD D B",
       "MP S S MP SU MP S SU S ONO ONO"},
      {"FLA FIL DC FHI GBC GBC DHL D FH LL KIL KIL JJBH FJKD B E CL LCH AD AFC EE GKK L L EDCE "
       "ADG HBCA CL JLB EF ABG KBG CAI BFA AKKB JAH A GAF HJ HJ CJFD F IE DDLG E G AF AH AE",
       "QN VQU V UMT MMT V TV OU UMT"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> dictionary;
    std::istringstream entries(c.dictionary);
    for (std::string entry; entries >> entry;) dictionary.push_back(entry);
    const WordTables tables = tablesFrom(dictionary, {});
    const auto parsed = parseCryptogram(c.cryptogram, tables.words, tables.contractionWords);
    EXPECT_GT(compareWithReference(parsed->order, c.cryptogram), 0) << c.cryptogram;
  }
}

// Letters known beforehand: the search starts from them instead of from an
// empty key, so it prunes by them rather than filtering afterwards.
TEST(ReferenceCheck, RandomKnownLettersGiveTheSameKeysAsAReferenceStartingFromThem) {
  std::mt19937 random(1213);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const RandomCase c = makeCase(random);
    std::vector<std::unique_ptr<Word>> owned;
    const std::vector<const Word*> words = cipherWords(c, &owned);
    // One to three cipher letters of the cryptogram's alphabet, each given a
    // distinct plain letter of the dictionary's.
    Key::Table known{};
    std::string plains = "ABCDEFGS";
    std::shuffle(plains.begin(), plains.end(), random);
    const int pairs = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < pairs; ++i) known[random() % 10] = plains[static_cast<size_t>(i)];
    for (double fraction : kFractions) {
      const auto expected = referenceKeys(words, fraction, 2'000'000, known);
      if (!expected) continue;
      const Decryption decryption(words, fraction, known);
      ASSERT_EQ(decryption.getKeys(), *expected)
          << "cryptogram \"" << join(c.tokens) << "\", fraction " << fraction;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

TEST(ReferenceCheck, RandomSmallCasesGiveTheSameReport) {
  std::mt19937 random(7);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const RandomCase c = makeCase(random);
    const std::string text = join(c.tokens);
    for (double fraction : kFractions) {
      const auto expected =
          referenceReport(text, c.tables.words, c.tables.contractionWords, fraction, 2'000'000);
      if (!expected) continue;
      ASSERT_EQ(crackReport(text, c.tables, fraction), *expected)
          << "cryptogram \"" << text << "\", fraction " << fraction;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
}

// Every key a search hands on, in order; and whether every batch's keys
// keep the letters its base decides (a ranker scores what they share once).
struct KeyRecorder : KeySink {
  std::vector<Key> keys;
  bool basesHold = true;
  void take(const KeyBatch& batch) override {
    for (size_t i = 0; i < batch.size(); ++i) {
      keys.push_back(batch.key(i));
      for (size_t c = 0; c < 26; ++c) {
        const char decided = batch.base()[c];
        if (isDecided(decided) && keys.back().getKey()[c] != decided) basesHold = false;
      }
    }
  }
};

std::vector<Key> keysWith(const Decryption& decryption, bool helper, bool eager) {
  KeyRecorder recorder;
  SearchControl control;
  control.helperThread = helper;
  control.eagerHelper = eager;
  if (decryption.decrypt(recorder, control) != SearchResult::kFound) return {};
  EXPECT_TRUE(recorder.basesHold);
  return std::move(recorder.keys);
}

// A helper that takes part everywhere it can, and gives up often, still
// leaves the keys and their order as they are without it.
TEST(ReferenceCheck, AnEagerHelperThreadChangesNoKeys) {
  std::mt19937 random(515);
  for (int round = 0; round < 200; ++round) {
    const RandomCase c = makeCase(random);
    std::vector<std::unique_ptr<Word>> owned;
    std::vector<const Word*> words;
    for (const std::string& t : c.tokens) {
      std::string kept;
      for (char ch : t) {
        if ((ch >= 'A' && ch <= 'Z') || ch == '\'') kept += ch;
      }
      owned.push_back(std::make_unique<Word>(kept, c.tables.words, c.tables.contractionWords));
      words.push_back(owned.back().get());
    }
    for (double fraction : kFractions) {
      const Decryption decryption(words, fraction);
      ASSERT_EQ(keysWith(decryption, true, true), keysWith(decryption, false, false))
          << "cryptogram \"" << join(c.tokens) << "\", fraction " << fraction;
    }
  }
  std::ifstream corpus(QB_CORPUS_PATH);
  ASSERT_TRUE(corpus) << "no corpus at " << QB_CORPUS_PATH;
  std::string line;
  for (int index = 0; std::getline(corpus, line); ++index) {
#ifdef QB_SANITIZED
    if (index % 4 != 0) continue;  // sanitizer builds run slower
#endif
    const auto parsed = parseCryptogram(line.substr(0, line.find('\t')), shippedTables().words,
                                        shippedTables().contractionWords);
    if (parsed->order.empty()) continue;
    const Decryption decryption(parsed->order, 0.1);
    ASSERT_EQ(keysWith(decryption, true, true), keysWith(decryption, false, false)) << line;
  }
}

// The corpus is checked in shards, so that they can run side by side.
constexpr int kCorpusShards = 4;
// Steps the reference may take per quotation; sanitizer builds run slower.
#ifdef QB_SANITIZED
constexpr uint64_t kReferenceSteps = 20'000;
#else
constexpr uint64_t kReferenceSteps = 100'000;
#endif

class CorpusShard : public ::testing::TestWithParam<int> {};

TEST_P(CorpusShard, GivesTheSameReportAsTheReference) {
  std::ifstream corpus(QB_CORPUS_PATH);
  ASSERT_TRUE(corpus) << "no corpus at " << QB_CORPUS_PATH;
  std::string line;
  int compared = 0, lines = 0;
  for (int index = 0; std::getline(corpus, line); ++index) {
    if (index % kCorpusShards != GetParam()) continue;
    const std::string cipher = line.substr(0, line.find('\t'));
    ++lines;
    const auto expected = referenceReport(cipher, shippedTables().words,
                                          shippedTables().contractionWords, 0.1, kReferenceSteps);
    if (!expected) continue;
    ASSERT_EQ(crackReport(cipher, shippedTables(), 0.1), *expected) << cipher;
    ++compared;
  }
  std::cout << compared << " of " << lines << " quotations compared\n";
  // The reference is far too slow for some quotations; most finish.
  EXPECT_GT(compared, lines / 2);
}

INSTANTIATE_TEST_SUITE_P(Quotations, CorpusShard, ::testing::Range(0, kCorpusShards));

}  // namespace
}  // namespace qb::testing
