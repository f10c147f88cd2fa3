// The word-list loader on arbitrary files, and the candidate search over
// whatever it loaded: every entry sits in the slot of its length, and every
// candidate of a word has that word's letter pattern. A list that the check
// of named lists takes holds only entries of the letters it allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "words/word.h"
#include "words/word_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first part is the dictionary, the rest after a NUL the contractions.
  const size_t split = bytes.find('\0');
  const std::string_view dictionary = bytes.substr(0, split);
  const std::string_view contractions =
      split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);
  const qb::WordTables tables = qb::loadWordTables(dictionary, contractions);
  for (size_t n = 0; n < tables.words.slotCount(); ++n) {
    if (const qb::WordList* list = tables.words.list(n)) {
      for (const std::string& entry : list->entries()) {
        if (entry.size() != n || entry.find_first_of("\r\n") != std::string::npos) std::abort();
      }
    }
  }
  for (size_t n = 0; n < tables.contractionWords.slotCount(); ++n) {
    const qb::WordList* list = tables.contractionWords.list(n);
    if (list == nullptr) std::abort();
    for (const std::string& entry : list->entries()) {
      if (entry.size() != n ||
          entry.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) {
        std::abort();
      }
    }
  }
  const bool wordsTaken = qb::wordListProblem(dictionary, false).empty();
  const bool contractionsTaken = qb::wordListProblem(contractions, true).empty();
  if (wordsTaken &&
      dictionary.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ'\r\n") != std::string_view::npos) {
    std::abort();
  }
  if (contractionsTaken &&
      contractions.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'\r\n") !=
          std::string_view::npos) {
    std::abort();
  }
  // Cipher words taken from the same bytes.
  for (size_t at = 0; at < dictionary.size() && at < 64; at += 7) {
    const std::string text(dictionary.substr(at, 6));
    const qb::Word word(text, tables.words, tables.contractionWords);
    for (std::string_view candidate : word.getPossibleWords()) {
      if (qb::Word::findPattern(candidate) != word.getPattern()) std::abort();
    }
  }
  return 0;
}
