// Helpers shared by the tests.
#ifndef QB_TESTS_TEST_SUPPORT_H_
#define QB_TESTS_TEST_SUPPORT_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text_tables.h"
#include "pipeline/solve_resources.h"
#include "words/word_lists.h"

namespace qb::testing {

// A fresh, empty folder of its own, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Writes a file in the folder, byte for byte.
  void write(const std::string& name, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

// Tables built from the given entries, as if read from files.
WordTables tablesFrom(const std::vector<std::string>& dictionary,
                      const std::vector<std::string>& contractions = {});

// The word lists shipped with the program, loaded once.
const WordTables& shippedTables();

// The names list and the reading without word breaks shipped with the
// program, each made once, at its first use.
const TextTables& shippedTextTables();
const NameList& shippedNames();

// What an engine of the shipped lists lends a solve: `tables`, `model`
// (null: nothing is ranked) and the shipped text tables.
SolveResources shippedResources(const WordTables& tables, const LanguageModel* model = nullptr);

// The report of a real cracking run, with the numbers of the time line
// replaced: "It took <time>".
// n letters A-Z drawn from a fixed generator seeded with `seed`: a text
// that reads as no language.
std::string randomLetters(size_t n, uint32_t seed);

std::string crackReport(std::string_view text, const WordTables& tables, double accuracy);

// Replaces the numbers of every time line by "<time>".
std::string maskTimes(std::string text);

// The lines of a text, without their ends.
std::vector<std::string> textLines(const std::string& text);

// What a terminal shows for the bytes written to it: characters overwrite
// what stands at the cursor; CR returns to the start of the line, LF starts
// a new one, BS steps back, ESC [ K clears to the end of the line. Other
// escape sequences are dropped. Blanks at line ends are not shown.
std::string terminalScreen(std::string_view written);

}  // namespace qb::testing

#endif  // QB_TESTS_TEST_SUPPORT_H_
