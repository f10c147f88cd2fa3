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
// Reading the list splits it into lines only; the table by length and the
// index by name are made at their first use (safe from several threads),
// as most texts need only one of them.
#ifndef QB_WORDS_NAME_LIST_H_
#define QB_WORDS_NAME_LIST_H_

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/string_index.h"
#include "words/word_table.h"

namespace qb {

class NameList {
 public:
  // Reads "NAME log10p" lines (CR, LF or CR LF between them), and
  // "SURNAME INITIALS" lines of `initials`; a line of another form is
  // passed over. REQUIRES: `text` outlives the list.
  explicit NameList(std::string_view text, std::string_view initials = {});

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
  std::vector<std::string_view> names_;  // views of the text
  std::vector<float> weights_;
  mutable std::once_flag tableOnce_, indexOnce_;
  mutable std::unique_ptr<WordTable> table_;
  mutable StringIndex<> index_;
  std::unordered_map<std::string, std::vector<std::string>> initialsOf_;
  std::array<double, 26> initials_{};
};

// How much less likely (log10) a name of the list is taken to be than its
// weight where it stands in for a word: it wins only where the letters call
// for it.
inline constexpr double kNamePenalty = 0.5;

// The lists compiled into the program (names.txt, initials.txt), in the
// forms above. An engine reads them at their first use
// (engine/text_tables.h).
std::string_view builtinNamesText();
std::string_view builtinInitialsText();

}  // namespace qb

#endif  // QB_WORDS_NAME_LIST_H_
