// The word model read in place must score exactly as sphinxbase scores the
// same file, and must refuse, not misread, a file whose parts do not fit.
#include <gtest/gtest.h>
#include <sphinxbase/err.h>
#include <sphinxbase/ngram_model.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "formats/trie_file.h"
#include "scoring/language_model.h"
#include "tests/test_support.h"

namespace qb {
namespace {

using testing::TempFolder;

struct SphinxFree {
  void operator()(ngram_model_t* m) const { ngram_model_free(m); }
};
using SphinxModel = std::unique_ptr<ngram_model_t, SphinxFree>;

SphinxModel sphinxRead(const std::string& path, ngram_file_type_t type) {
  err_set_logfp(nullptr);
  logmath_t* logmath = logmath_init(1.0001, 0, 0);
  SphinxModel model(ngram_model_read(nullptr, path.c_str(), type, logmath));
  logmath_free(logmath);
  return model;
}

// The words of the model with the letter pattern of `part`, in its order.
std::vector<std::string> wordsLike(const LanguageModel& model, std::string_view part) {
  std::vector<std::string> words;
  model.forEachWordLike(part, "", [&](std::string_view w) { words.emplace_back(w); });
  return words;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Compares the two readings of one file on a score; counts what differs.
class Comparison {
 public:
  Comparison(ngram_model_t* sphinx, const TrieFile& trie) : sphinx_(sphinx), trie_(trie) {}

  void score(int32_t word, int32_t nearest, int32_t before, int n) {
    int32_t sphinxHistory[2] = {nearest, before};
    int32_t history[2] = {nearest, before};
    int32_t used = 0;
    const int32_t expected = ngram_ng_score(sphinx_, word, sphinxHistory, n, &used);
    ++used_[used];
    const int32_t got = trie_.score(word, history, n);
    if (got != expected && ++differences_ <= 5) {
      ADD_FAILURE() << "P(" << trie_.word(word) << " | " << nearest << " " << before << ", n " << n
                    << "): sphinxbase " << expected << ", read in place " << got;
    }
  }
  [[nodiscard]] int differences() const { return differences_; }
  // How many scores sphinxbase found as a 1-, 2- and 3-gram.
  [[nodiscard]] int used(int order) const { return used_[order]; }

 private:
  ngram_model_t* sphinx_;
  const TrieFile& trie_;
  int differences_ = 0;
  int used_[4] = {};
};

void expectSameWords(ngram_model_t* sphinx, const TrieFile& trie) {
  const auto count = static_cast<int32_t>(ngram_model_get_counts(sphinx)[0]);
  ASSERT_EQ(trie.wordCount(), count);
  for (int32_t id = 0; id < count; ++id) {
    ASSERT_EQ(trie.word(id), ngram_word(sphinx, id)) << id;
    ASSERT_EQ(trie.find(trie.word(id)), ngram_wid(sphinx, ngram_word(sphinx, id))) << id;
  }
  for (const char* stranger :
       {"", "qxzv", "THE", "the ", "<S>", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"}) {
    EXPECT_EQ(trie.find(stranger), ngram_wid(sphinx, stranger)) << stranger;
  }
}

// The letter model, compiled into the program as text, written by
// sphinxbase as a trie: small enough to score every 3-gram of.
class LetterTrie : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.write("letters.arpa", readBytes(std::string(QB_SOURCE_DIR) + "/data/letters.arpa"));
    sphinx_ = sphinxRead(arpaPath(), NGRAM_ARPA);
    ASSERT_NE(sphinx_, nullptr);
    ASSERT_EQ(ngram_model_write(sphinx_.get(), triePath().c_str(), NGRAM_BIN), 0);
    bytes_ = readBytes(triePath());
  }
  [[nodiscard]] std::string arpaPath() const { return (folder_.path() / "letters.arpa").string(); }
  [[nodiscard]] std::string triePath() const {
    return (folder_.path() / "letters.lm.bin").string();
  }
  // Writes a variant of the trie's bytes and opens it.
  std::unique_ptr<TrieFile> openBytes(const std::string& bytes) const {
    folder_.write("variant.lm.bin", bytes);
    return TrieFile::open((folder_.path() / "variant.lm.bin").string());
  }

  TempFolder folder_;
  SphinxModel sphinx_;
  std::string bytes_;
};

TEST_F(LetterTrie, ScoresEveryThreeGramAsSphinxbaseDoes) {
  ASSERT_TRUE(TrieFile::isTrie3(triePath()));
  EXPECT_FALSE(TrieFile::isTrie3(arpaPath()));
  const std::unique_ptr<TrieFile> trie = TrieFile::open(triePath());
  ASSERT_NE(trie, nullptr);
  expectSameWords(sphinx_.get(), *trie);
  Comparison compare(sphinx_.get(), *trie);
  const int32_t count = trie->wordCount();
  for (int32_t w = 0; w < count; ++w) {
    compare.score(w, -1, -1, 0);
    for (int32_t a = 0; a < count; ++a) {
      compare.score(w, a, -1, 1);
      compare.score(w, a, -1, 2);  // the history stops at its first gap
      for (int32_t b = 0; b < count; ++b) compare.score(w, a, b, 2);
    }
  }
  EXPECT_EQ(compare.differences(), 0);
  EXPECT_GT(compare.used(2), 0);
  EXPECT_GT(compare.used(3), 0);
}

// A model in another format is still read by sphinxbase: the text and the
// trie made from it give the same English model.
TEST_F(LetterTrie, TheEnglishModelScoresAlikeThroughEitherReader) {
  std::unique_ptr<LanguageModel> fromText;
  std::unique_ptr<LanguageModel> fromTrie;
  const Status textLoaded = loadEnglishModel(arpaPath(), &fromText);
  const Status trieLoaded = loadEnglishModel(triePath(), &fromTrie);
  ASSERT_TRUE(textLoaded.ok()) << textLoaded.message();
  ASSERT_TRUE(trieLoaded.ok()) << trieLoaded.message();
  const LanguageModel& text = *fromText;
  const LanguageModel& trie = *fromTrie;
  std::vector<LanguageModel::WordId> ids = {LanguageModel::kNoWord, text.sentenceStart()};
  for (char c = 'A'; c <= 'Z'; ++c) {
    const LanguageModel::WordId id = text.wordId(std::string(1, c));
    ASSERT_NE(id, LanguageModel::kNoWord) << c;
    EXPECT_EQ(trie.wordId(std::string(1, c)), id) << c;
    ids.push_back(id);
  }
  EXPECT_EQ(trie.sentenceStart(), text.sentenceStart());
  EXPECT_EQ(trie.sentenceEnd(), text.sentenceEnd());
  ids.push_back(text.sentenceEnd());
  int differences = 0;
  for (LanguageModel::WordId w : ids) {
    if (w == LanguageModel::kNoWord || w == text.sentenceStart()) continue;
    for (LanguageModel::WordId a : ids) {
      for (LanguageModel::WordId b : ids) {
        differences += text.wordScore(w, a, b) != trie.wordScore(w, a, b);
      }
    }
  }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(text.spellingScore("QUILL*BROOKE"), trie.spellingScore("QUILL*BROOKE"));
  // Its words are letters.
  EXPECT_EQ(wordsLike(text, "Q").size(), 26U);
  EXPECT_EQ(wordsLike(text, "Q"), wordsLike(trie, "Q"));
}

TEST_F(LetterTrie, RefusesFilesWhosePartsDoNotFit) {
  ASSERT_NE(openBytes(bytes_), nullptr);
  // Where the parts start: the counts, the quantiser's tables, the 1-grams,
  // the text of the words and its length.
  const size_t counts = 20, tables = counts + 12 + 4, text = bytes_.rfind('\0', bytes_.size() - 2);
  auto with = [&](size_t at, std::string_view part) {
    std::string bytes = bytes_;
    bytes.replace(at, part.size(), part);
    return bytes;
  };
  uint32_t wordCount = 0;
  std::memcpy(&wordCount, bytes_.data() + counts, 4);
  const uint32_t tooMany = wordCount + 1, huge = 1U << 30;
  const std::string cases[] = {
      bytes_.substr(0, 19),
      bytes_.substr(0, tables),
      bytes_.substr(0, tables + 100),
      bytes_.substr(0, bytes_.size() / 2),
      bytes_.substr(0, bytes_.size() - 1),
      bytes_ + '\0',
      with(19, "\x02"),                                                            // order 2
      with(counts, std::string_view(reinterpret_cast<const char*>(&tooMany), 4)),  // a word more
      with(counts + 4, std::string_view(reinterpret_cast<const char*>(&huge), 4)),
      with(bytes_.size() - 1, "x"),  // the last word not ended
      with(text, "x"),               // two words run together
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(openBytes(cases[i]), nullptr) << i;
}

TEST_F(LetterTrie, ScoresDamagedRecordsWithoutReadingOutsideTheFile) {
  // Bytes changed anywhere but the counts and the words' text: the parts
  // still fit, so the file opens, and its scores are nonsense but safe.
  const size_t first = 36, last = bytes_.rfind('\0', bytes_.size() - 2) - 700;
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::string bytes = bytes_;
    for (int i = 0; i < 200; ++i) {
      bytes[first + random() % (last - first)] = static_cast<char>(random());
    }
    const std::unique_ptr<TrieFile> trie = openBytes(bytes);
    if (!trie) continue;
    const int32_t count = trie->wordCount();
    int64_t total = 0;
    for (int32_t w = 0; w < count; ++w) {
      for (int32_t a = 0; a < count; ++a) {
        for (int32_t b = 0; b < count; ++b) {
          const int32_t history[2] = {a, b};
          total += trie->score(w, history, 2);
        }
      }
    }
    EXPECT_NE(total, 1);  // the scores are used
  }
}

TEST(EnglishTrie, ScoresTheWordModelAsSphinxbaseDoes) {
  const std::string path = defaultModelPath();
  const SphinxModel sphinx = sphinxRead(path, NGRAM_AUTO);
  ASSERT_NE(sphinx, nullptr) << path;
  const std::unique_ptr<TrieFile> trie = TrieFile::open(path);
  ASSERT_NE(trie, nullptr) << path;
  expectSameWords(sphinx.get(), *trie);

  // The words of real quotations, as runs of ids, and every word of the
  // model after histories drawn from them: many of those are 2- and 3-grams
  // of the model.
  std::vector<std::vector<int32_t>> sentences;
  std::vector<int32_t> pool;
  const int32_t start = trie->find("<s>"), end = trie->find("</s>");
  for (const bench::Quotation& q : bench::readCorpus(QB_CORPUS_PATH)) {
    std::vector<int32_t> ids = {start};
    std::string word;
    for (char c : q.plain + ' ') {
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else if (!word.empty()) {
        const int32_t id = trie->find(word);
        if (id >= 0) ids.push_back(id);
        if (id >= 0) pool.push_back(id);
        word.clear();
      }
    }
    ids.push_back(end);
    sentences.push_back(ids);
  }
  ASSERT_GT(pool.size(), 1000U);

  Comparison compare(sphinx.get(), *trie);
  for (const std::vector<int32_t>& ids : sentences) {
    for (size_t i = 1; i < ids.size(); ++i) {
      const int32_t before = i >= 2 ? ids[i - 2] : start;
      compare.score(ids[i], ids[i - 1], before, 2);
      compare.score(ids[i], ids[i - 1], -1, 1);
      for (size_t j = 0; j < 40; ++j) {
        compare.score(pool[(i * 131 + j * 7919) % pool.size()], ids[i], ids[i - 1], 2);
      }
    }
  }
  std::mt19937 random(7);
  for (int32_t w = 0; w < trie->wordCount(); ++w) {
    if (w == start) continue;
    compare.score(w, -1, -1, 0);
    for (int j = 0; j < 4; ++j) {
      const int32_t nearest = j == 0 ? static_cast<int32_t>(random() % trie->wordCount())
                                     : pool[random() % pool.size()];
      const int32_t before = j == 1 ? start : pool[random() % pool.size()];
      compare.score(w, nearest, -1, 1);
      compare.score(w, nearest, before, 2);
    }
  }
  EXPECT_EQ(compare.differences(), 0);
  EXPECT_GT(compare.used(3), 10000);
  EXPECT_GT(compare.used(2), 50000);
}

// Every word of the model with a part's letter pattern, as a scan of them
// all finds them: letters alone, upper-cased, in the order of their ids.
TEST(EnglishTrie, FindsTheWordsOfALetterPatternAsAScanOfEveryWord) {
  const std::string path = defaultModelPath();
  const std::unique_ptr<TrieFile> trie = TrieFile::open(path);
  ASSERT_NE(trie, nullptr) << path;
  std::unique_ptr<LanguageModel> model;
  const Status loaded = loadEnglishModel(path, &model);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  auto pattern = [](std::string_view word) {
    std::string form;
    for (char c : word) form += static_cast<char>('a' + word.find(c));
    return form;
  };
  for (std::string_view part : {"Q", "QQ", "QR", "QRS", "QRRQ", "HOUSE", "LETTER", "ABCDEFGHIJKLM",
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM",
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN", ""}) {
    std::vector<std::string> expected;
    for (int32_t id = 0; id < trie->wordCount(); ++id) {
      std::string word(trie->word(id));
      if (word.size() != part.size() || word.size() >= 40) continue;
      bool letters = true;
      for (char& c : word) {
        letters = letters && c >= 'a' && c <= 'z';
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      if (letters && pattern(word) == pattern(part)) expected.push_back(word);
    }
    EXPECT_EQ(wordsLike(*model, part), expected) << part;
  }
  EXPECT_EQ(wordsLike(*model, "LETTER").size(), wordsLike(*model, "BOTTOM").size());
  const std::vector<std::string> five = wordsLike(*model, "HOUSE");
  EXPECT_NE(std::find(five.begin(), five.end(), "HOUSE"), five.end());
}

TEST(EnglishTrie, ADamagedWordModelIsToldAsOneThatCannotBeRead) {
  const TempFolder folder;
  const std::string bytes = readBytes(defaultModelPath());
  ASSERT_GT(bytes.size(), 1000U);
  folder.write("cut.lm.bin", std::string_view(bytes).substr(0, bytes.size() / 2));
  const std::string path = (folder.path() / "cut.lm.bin").string();
  std::unique_ptr<LanguageModel> model;
  const Status load = loadEnglishModel(path, &model);
  EXPECT_EQ(model, nullptr);
  EXPECT_TRUE(load.isCorruption());
  EXPECT_EQ(load.message(), "cannot read the language model " + path +
                                " (from the Debian package pocketsphinx-en-us)");
}

}  // namespace
}  // namespace qb
