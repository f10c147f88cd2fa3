// The names list of the ranked solve (data/names.txt, compiled in): given
// names, surnames, places and famous people that the dictionary does not
// list, each with the log10 probability the word model gives it (a fixed
// rare score where the model lacks it), most probable first; and the
// initials of WordNet's people by surname (data/initials.txt).
//
// The names are a tier of their own: the ranked path lets a cipher word of
// an attribution match a name, and scores a name that neither the word
// model nor the dictionary knows below a dictionary word. The console never
// uses them.
//
// Reading the list splits it into lines only; the table by length, the
// index by name and the initials by surname are made at their first use
// (safe from several threads), as most texts need only some of them. The
// compiled-in list comes split and indexed ahead (NameTable), made when the
// program is built by the same reading.
#ifndef QB_WORDS_NAME_LIST_H_
#define QB_WORDS_NAME_LIST_H_

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/string_index.h"
#include "words/word_table.h"

namespace qb {

// A names list as the reading of its text leaves it: where each name
// stands in the text, its weight, and the slots of its index by name
// (StringIndex). Tabled ahead by tools/names_table.cpp for the compiled-in
// list.
struct NameTable {
  std::span<const uint32_t> starts;  // offsets of the names in the text
  std::span<const uint16_t> lengths;
  std::span<const float> weights;
  std::span<const uint32_t> slots;
};

class NameList {
 public:
  // Reads "NAME log10p" lines (CR, LF or CR LF between them), and
  // "SURNAME INITIALS" lines of `initials`; a line of another form is
  // passed over. REQUIRES: both texts outlive the list.
  explicit NameList(std::string_view text, std::string_view initials = {});
  // The list of `text` as `table` holds it, read ahead (tabled()), with the
  // initials as above. REQUIRES: the texts and the table outlive the list.
  NameList(std::string_view text, const NameTable& table, std::string_view initials);
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;

  // The list as the constructor read it, index and all, to be read again
  // by the constructor from a table.
  [[nodiscard]] NameTable tabled() const;

  // The names by length, most probable first.
  [[nodiscard]] const WordTable& table() const;
  // A name's log10 probability; none when the list lacks it.
  [[nodiscard]] std::optional<double> weight(std::string_view name) const;
  // log10 of how likely an initial is to be letter c (0-25): the share of
  // the letters of people's initials (initialsOf) that are c, or, without
  // them, of the names that begin with c.
  [[nodiscard]] double initialScore(int c) const { return initials_[static_cast<size_t>(c)]; }
  // The initials of the people of a surname (GB for SHAW, among others):
  // none when the list knows no one of that name.
  [[nodiscard]] const std::vector<std::string>* initialsOf(std::string_view surname) const;

 private:
  [[nodiscard]] std::string_view name(size_t i) const {
    return text_.substr(starts_[i], lengths_[i]);
  }
  [[nodiscard]] std::span<const uint32_t> slots() const;
  void weighInitials();

  std::string_view text_, initialsText_;
  // Read from the text, or the table's.
  std::vector<uint32_t> ownStarts_;
  std::vector<uint16_t> ownLengths_;
  std::vector<float> ownWeights_;
  std::span<const uint32_t> starts_;
  std::span<const uint16_t> lengths_;
  std::span<const float> weights_;
  std::span<const uint32_t> slots_;  // the table's; else index_ holds them
  mutable std::once_flag tableOnce_, indexOnce_, initialsOnce_;
  mutable std::unique_ptr<WordTable> table_;
  mutable StringIndex<> index_;
  mutable std::unordered_map<std::string, std::vector<std::string>> initialsOf_;
  std::array<double, 26> initials_{};
};

// How much less likely (log10) a name of the list is taken to be than its
// weight where it stands in for a word: it wins only where the letters call
// for it.
inline constexpr double kNamePenalty = 0.5;

// The lists compiled into the program (names.txt, initials.txt), in the
// forms above, and the names' table. An engine reads them at their first
// use (engine/text_tables.h).
std::string_view builtinNamesText();
std::string_view builtinInitialsText();
const NameTable& builtinNameTable();

}  // namespace qb

#endif  // QB_WORDS_NAME_LIST_H_
