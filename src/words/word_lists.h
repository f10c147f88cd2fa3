// The two word lists: the dictionary (final.txt) and the contractions
// (contractions.txt), loaded into tables indexed by entry length.
//
// The dictionary table has 500 slots and no list for a length without
// entries; the contraction table has 100 slots, each a list, and its entries
// are upper-cased. Entries are kept exactly as read otherwise: nothing is
// trimmed or deduplicated, an empty line is an entry of length 0, and file
// order is kept. A line too long for its table cannot be indexed and is
// skipped.
#ifndef QB_WORDS_WORD_LISTS_H_
#define QB_WORDS_WORD_LISTS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/status.h"
#include "words/word_table.h"

namespace qb {

inline constexpr size_t kDictionarySlots = 500;
inline constexpr size_t kContractionSlots = 100;
inline constexpr std::string_view kDictionaryFileName = "final.txt";
inline constexpr std::string_view kContractionsFileName = "contractions.txt";

struct WordTables {
  WordTable words{kDictionarySlots, false};
  WordTable contractionWords{kContractionSlots, true};
};

// Upper-cases a-z; every other byte is left as it is.
std::string upperCase(std::string_view text);

// Builds both tables from the texts of the two files.
WordTables loadWordTables(std::string_view dictionaryText, std::string_view contractionsText);

// The lists compiled into the program.
std::string_view builtinFinalText();
std::string_view builtinContractionsText();

// Reads the whole file at `path` into *text. On failure *text is empty and
// the status says "cannot read PATH: the system's reason"; a file that is
// not there is NotFound, which start-up loading tells apart.
[[nodiscard]] Status readWholeFile(const std::string& path, std::string* text);

// Start-up loading: a list file in the folder `dir` (empty for the working
// directory) is used when it is there, the built-in copy otherwise.
// On failure says why in one line naming the file, and leaves *tables as
// it was.
[[nodiscard]] Status loadStartupWordTables(const std::string& dir, WordTables* tables);

// Lists named by their paths; an empty path takes the built-in list. A
// named file must be in the built-in list's format, which is checked as it
// loads: one entry a line (LF or CR LF), the dictionary's of letters A to Z
// and apostrophes, the contractions' of letters of either case and
// apostrophes, none empty or too long for its table, and at least one.
struct WordListFiles {
  std::string words;
  std::string contractions;
};

// On failure says why in one line naming the file and, where one is at
// fault, its line (InvalidArgument), and leaves *tables as it was.
[[nodiscard]] Status loadNamedWordTables(const WordListFiles& files, WordTables* tables);

// What is wrong with the text of a named list (the dictionary's, or the
// contractions'), as above: "line 3 is empty"; "" when nothing is.
std::string wordListProblem(std::string_view text, bool contractions);

}  // namespace qb

#endif  // QB_WORDS_WORD_LISTS_H_
