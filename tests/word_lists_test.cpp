#include "words/word_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/line_reader.h"
#include "base/string_index.h"
#include "tests/test_support.h"
#include "words/name_list.h"

namespace qb {
namespace {

// The marker text keeps a length that has no list apart from one whose list is empty, and spares
// the callers a null check.
std::vector<std::string> slot(const WordTable& table, size_t n) {
  const WordList* list = table.list(n);
  return list ? list->entries() : std::vector<std::string>{"<no list>"};
}

std::vector<std::string> readAllLines(std::string_view text) {
  std::istringstream in{std::string(text)};
  LineReader reader(in.rdbuf());
  std::vector<std::string> lines;
  std::string line;
  while (reader.read(&line) == LineStatus::kLine) lines.push_back(line);
  return lines;
}

// Empty text has no line at all, while a lone LF ends one empty line. CR LF counts as one end, but
// CR CR and LF CR are two, with an empty line between them. The case with a NUL gives its length
// explicitly, because a view made from the bare literal would stop at the NUL.
TEST(LineReader, EndsLinesAtCrLfAndCrLf) {
  struct Case {
    std::string_view text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"A", {"A"}},
      {"A\r\nB\nC\rD", {"A", "B", "C", "D"}},
      {"A\r\n", {"A"}},
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"\n", {""}},
      {"A\r\rB", {"A", "", "B"}},
      {"A\n\rB", {"A", "", "B"}},
      {std::string_view("A\0B\n", 4), {std::string("A\0B", 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readAllLines(c.text), c.lines) << c.text;
    // The loader splits texts in memory by the same rule.
    const WordTables t = loadWordTables(c.text, "");
    // No line in the cases is longer than three characters, so lengths 0 to 3 cover them all.
    for (size_t n = 0; n < 4; ++n) {
      std::vector<std::string> expected;
      for (const std::string& line : c.lines) {
        if (line.size() == n) expected.push_back(line);
      }
      const WordList* list = t.words.list(n);
      // The dictionary has no list for a length that never occurs, which here means the same as no
      // entries.
      EXPECT_EQ(list ? list->entries() : std::vector<std::string>{}, expected) << c.text;
    }
  }
}

TEST(LineReader, DoesNotWaitForAnLfAfterACr) {
  // A console delivers "1\r" and then waits; the reader must return the
  // line without asking for more, and drop the LF that may follow.
  std::stringstream in;
  in << "1\r";
  LineReader reader(in.rdbuf());
  std::string line;
  ASSERT_EQ(reader.read(&line), LineStatus::kLine);
  EXPECT_EQ(line, "1");
  in.clear();
  in << "\n2\n";
  // The buffer now starts with the LF that belongs to the CR already read. Were it taken as a line
  // end of its own, this read would return an empty line instead of "2".
  ASSERT_EQ(reader.read(&line), LineStatus::kLine);
  EXPECT_EQ(line, "2");
  EXPECT_EQ(reader.read(&line), LineStatus::kEnd);
}

TEST(LineReader, PassesOverLinesLongerThanItsLimit) {
  struct Case {
    std::string_view text;
    std::vector<std::pair<LineStatus, std::string>> reads;
  } cases[] = {
      {"ABCD\nABCDE\nX",
       {{LineStatus::kLine, "ABCD"}, {LineStatus::kTooLong, ""}, {LineStatus::kLine, "X"}}},
      {"ABCDEFGHIJ\r\nY\r\n", {{LineStatus::kTooLong, ""}, {LineStatus::kLine, "Y"}}},
      {"ABCDEFGHIJ", {{LineStatus::kTooLong, ""}}},  // up to the end of input
      {"ABCDE\r", {{LineStatus::kTooLong, ""}}},
  };
  for (const Case& c : cases) {
    std::istringstream in{std::string(c.text)};
    // With a limit of 4, ABCD just fits and ABCDE is one too long.
    LineReader reader(in.rdbuf(), 4);
    std::string line;
    for (const auto& [status, text] : c.reads) {
      EXPECT_EQ(reader.read(&line), status) << c.text;
      // A line that is too long must also clear the string: in the first case it still holds ABCD
      // from the read before.
      EXPECT_EQ(line, text) << c.text;
    }
    EXPECT_EQ(reader.read(&line), LineStatus::kEnd) << c.text;
  }
}

TEST(WordLists, DictionaryKeepsEntriesAsReadInFileOrder) {
  // The text mixes all three line ends and leaves the last entry without one. Punctuation counts
  // toward the length, so CAN'T goes to slot 5 and MR. to slot 3.
  const WordTables t = loadWordTables("CAN'T\r\nAB\nCD\rAB\r\n\r\nBACK-UP\r\nMR.\r\nZZ", "");
  EXPECT_EQ(slot(t.words, 2), (std::vector<std::string>{"AB", "CD", "AB", "ZZ"}));
  EXPECT_EQ(slot(t.words, 5), (std::vector<std::string>{"CAN'T"}));
  EXPECT_EQ(slot(t.words, 0), (std::vector<std::string>{""}));  // the empty line
  EXPECT_EQ(slot(t.words, 7), (std::vector<std::string>{"BACK-UP"}));
  EXPECT_EQ(slot(t.words, 3), (std::vector<std::string>{"MR."}));
  EXPECT_EQ(t.words.list(1), nullptr);
  EXPECT_EQ(t.words.list(4), nullptr);
  // Slots run from 0 to 499, which makes 499 the longest length an entry can have.
  EXPECT_EQ(t.words.slotCount(), 500u);
}

TEST(WordLists, KnowWhichEntriesTheyHold) {
  const WordTables t = loadWordTables("AB\nCAN'T\nCD\nAB\n", "");
  const WordList& two = *t.words.list(2);
  EXPECT_TRUE(two.contains("AB"));
  EXPECT_TRUE(two.contains("CD"));
  EXPECT_FALSE(two.contains("BA"));
  EXPECT_FALSE(two.contains("ab"));
  EXPECT_TRUE(t.words.list(5)->contains("CAN'T"));
  // Same length and same characters, with only the apostrophe moved: the lookup must compare the
  // exact text.
  EXPECT_FALSE(t.words.list(5)->contains("CANT'"));
}

// Enough strings that the table grows past its first size, with repeats.
TEST(StringIndex, FindsTheFirstNumberOfEachString) {
  auto name = [](int i) {
    std::string s = "W";
    s += std::to_string(i);
    return s;
  };
  std::vector<std::string> strings;
  // The names repeat after 40, so W0 stands at 0, 40 and 80, and a lookup must give 0.
  for (int i = 0; i < 100; ++i) strings.push_back(name(i % 40));
  strings.push_back("");
  // The index asks for its strings through this function in build and in find alike, so the vector
  // must not change in between.
  auto text = [&](uint32_t i) -> std::string_view { return strings[i]; };
  StringIndex<> index;
  EXPECT_EQ(index.find("W1", text), -1);  // not built yet
  index.build(static_cast<uint32_t>(strings.size()), text);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(index.find(name(i), text), i);
  EXPECT_EQ(index.find("", text), 100);
  // Near misses: one past the last name, a bare prefix, another case, and an added zero.
  for (std::string_view absent : {"W40", "W", "w1", "W01"}) {
    EXPECT_EQ(index.find(absent, text), -1) << absent;
  }
}

TEST(WordLists, ContractionsAreUpperCasedAndEverySlotHasAList) {
  const WordTables t = loadWordTables("", "Ive\r\nhm\r\nyouve");
  EXPECT_EQ(slot(t.contractionWords, 3), (std::vector<std::string>{"IVE"}));
  EXPECT_EQ(slot(t.contractionWords, 2), (std::vector<std::string>{"HM"}));
  EXPECT_EQ(slot(t.contractionWords, 5), (std::vector<std::string>{"YOUVE"}));
  EXPECT_EQ(t.contractionWords.slotCount(), 100u);
  // These lengths have no entry in the text above, and 0 and 99 are the two ends of the table.
  for (size_t n : {0u, 1u, 9u, 99u}) {
    ASSERT_NE(t.contractionWords.list(n), nullptr) << n;
    EXPECT_EQ(t.contractionWords.list(n)->size(), 0u) << n;
  }
}

TEST(WordLists, LinesTooLongForTheTableAreSkipped) {
  const std::string longest(499, 'A'), tooLong(500, 'B');
  const std::string longestContraction(99, 'c'), tooLongContraction(100, 'd');
  // OK follows the overlong line in both texts, which shows that loading goes on after a skipped
  // line.
  const WordTables t = loadWordTables(longest + "\r\n" + tooLong + "\r\nOK\r\n",
                                      longestContraction + "\r\n" + tooLongContraction + "\r\nok");
  EXPECT_EQ(slot(t.words, 499), (std::vector<std::string>{longest}));
  EXPECT_EQ(slot(t.words, 2), (std::vector<std::string>{"OK"}));
  EXPECT_EQ(t.contractionWords.list(99)->size(), 1u);
  EXPECT_EQ(slot(t.contractionWords, 2), (std::vector<std::string>{"OK"}));
}

TEST(WordLists, UpperCaseTouchesOnlyLowerCaseAsciiLetters) {
  // The last two bytes lie outside ASCII. A conversion that followed a Latin-1 locale would change
  // \xe9 to \xc9.
  EXPECT_EQ(upperCase("abc XYZ 09'-\xe9\xff"), "ABC XYZ 09'-\xe9\xff");
}

TEST(ShippedWordLists, ContractionsAreTheSixtyOneInOrder) {
  const std::string_view text = builtinContractionsText();
  EXPECT_EQ(text.size(), 416u);
  EXPECT_TRUE(text.starts_with("aint\r\narent\r\n"));
  EXPECT_TRUE(text.ends_with("\r\nyoure\r\nyouve"));
  size_t entries = 0;
  for (size_t n = 0; n < kContractionSlots; ++n) {
    // The list pointer needs no null check, as every contraction slot has a list, if only an empty
    // one.
    entries += testing::shippedTables().contractionWords.list(n)->size();
  }
  EXPECT_EQ(entries, 61u);
  EXPECT_EQ(slot(testing::shippedTables().contractionWords, 2),
            (std::vector<std::string>{"HM", "ID", "IM"}));
}

TEST(ShippedWordLists, DictionaryIsUpperCaseWordsEachEndedByCrLfWithoutRepeats) {
  const std::string_view text = builtinFinalText();
  ASSERT_TRUE(text.ends_with("\r\n"));
  std::set<std::string_view> seen;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    // Stopping here matters: npos + 2 wraps round to 1, and the loop would start over near the
    // beginning of the text.
    ASSERT_NE(end, std::string_view::npos);
    const std::string_view entry = text.substr(start, end - start);
    ASSERT_FALSE(entry.empty());
    for (char c : entry) {
      // This also catches a CR or LF standing alone, since entries are cut only at the full pair.
      ASSERT_TRUE((c >= 'A' && c <= 'Z') || c == '\'' || c == '-' || c == '.') << entry;
    }
    ASSERT_TRUE(seen.insert(entry).second) << "twice: " << entry;
    start = end + 2;
  }
  EXPECT_GT(seen.size(), 40000u);
  // Common words come first: the search meets them first.
  EXPECT_TRUE(text.starts_with("YOU\r\nI\r\nTHE\r\n"));
  const auto& single = slot(testing::shippedTables().words, 1);
  // Compared as sets, so the order of the two words is left open.
  EXPECT_EQ(std::set<std::string>(single.begin(), single.end()), (std::set<std::string>{"A", "I"}));
}

class StartupLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed is the same for all tests of a run, so the test's name is what gives each its own
    // folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("qb-load-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

TEST_F(StartupLoading, UsesTheBuiltInListsWhenTheFolderHasNone) {
  WordTables tables;
  const Status loaded = loadStartupWordTables(dir_.string(), &tables);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(tables.words.list(3)->entries(), testing::shippedTables().words.list(3)->entries());
  EXPECT_EQ(tables.contractionWords.list(4)->size(), 17u);
}

TEST_F(StartupLoading, PrefersTheFolderOwnLists) {
  write("final.txt", "QQQ\r\nZZ\r\n");
  WordTables tables;
  const Status loaded = loadStartupWordTables(dir_.string(), &tables);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(slot(tables.words, 3), (std::vector<std::string>{"QQQ"}));
  EXPECT_EQ(tables.words.list(5), nullptr);
  // The contractions still come from the built-in list.
  EXPECT_EQ(tables.contractionWords.list(4)->size(), 17u);
}

TEST_F(StartupLoading, ReportsAListThatCannotBeRead) {
  std::filesystem::create_directories(dir_ / "contractions.txt");
  WordTables tables;
  const Status loaded = loadStartupWordTables(dir_.string(), &tables);
  ASSERT_FALSE(loaded.ok());
  const std::string& error = loaded.message();
  EXPECT_NE(error.find("contractions.txt"), std::string::npos) << error;
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

// A list read again from its own table answers as the list read from its
// text: repeats (the first weight counts), lines of other forms, initials.
TEST(NameList, ReadFromItsTableAnswersAsFromItsText) {
  const std::string text = "KEATS -4.5\r\nBYRON -5\nKEATS -3\nbad -1\nNOWEIGHT\nX1 -2\nSHAW -6.25";
  const std::string initials = "SHAW GB\nKEATS J\nSHAW HW\n";
  const NameList read(text, initials);
  const NameTable table = read.tabled();
  const NameList again(text, table, initials);
  for (std::string_view name : {"KEATS", "BYRON", "SHAW", "BAD", "X1", "NOWEIGHT", "", "KEAT"}) {
    EXPECT_EQ(again.weight(name), read.weight(name)) << name;
  }
  EXPECT_EQ(read.weight("KEATS"), -4.5);
  for (int c = 0; c < 26; ++c) EXPECT_EQ(again.initialScore(c), read.initialScore(c)) << c;
  ASSERT_NE(again.initialsOf("SHAW"), nullptr);
  EXPECT_EQ(*again.initialsOf("SHAW"), (std::vector<std::string>{"GB", "HW"}));
  EXPECT_EQ(again.initialsOf("BYRON"), nullptr);
  EXPECT_EQ(slot(again.table(), 5), slot(read.table(), 5));
}

// The compiled-in table, made when the program is built, is the reading of
// the compiled-in text.
TEST(NameList, TheCompiledInTableIsTheReadingOfTheCompiledInList) {
  const NameList read(builtinNamesText(), builtinInitialsText());
  const NameList tabled(builtinNamesText(), builtinNameTable(), builtinInitialsText());
  const NameTable a = read.tabled(), b = tabled.tabled();
  ASSERT_GT(a.starts.size(), 10'000u);
  EXPECT_TRUE(std::ranges::equal(a.starts, b.starts));
  EXPECT_TRUE(std::ranges::equal(a.lengths, b.lengths));
  EXPECT_TRUE(std::ranges::equal(a.weights, b.weights));
  EXPECT_TRUE(std::ranges::equal(a.slots, b.slots));
  for (std::string_view name : {"KEATS", "TOLKIEN", "ZZZQ"}) {
    EXPECT_EQ(tabled.weight(name), read.weight(name)) << name;
  }
  for (int c = 0; c < 26; ++c) EXPECT_EQ(tabled.initialScore(c), read.initialScore(c)) << c;
}

}  // namespace
}  // namespace qb
