// The names list of the ranked solve (data/names.txt, compiled in): given
// names, surnames, places and famous people that the dictionary does not
// list, each with the log10 probability the word model gives it (a fixed
// rare score where the model lacks it), most probable first.
//
// The names are a tier of their own: the ranked path lets a cipher word of
// an attribution, or one that no dictionary word fits, match a name, and
// scores a name below a dictionary word. The console never uses them.
#ifndef QB_WORDS_NAME_LIST_H_
#define QB_WORDS_NAME_LIST_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "words/word_table.h"

namespace qb {

class NameList {
 public:
  // Reads "NAME log10p" lines (CR, LF or CR LF between them), and
  // "SURNAME INITIALS" lines of `initials`; a line of another form is
  // passed over.
  explicit NameList(std::string_view text, std::string_view initials = {});

  // The names by length, most probable first.
  [[nodiscard]] const WordTable& table() const { return table_; }
  // A name's log10 probability; none when the list lacks it.
  [[nodiscard]] std::optional<double> weight(std::string_view name) const;
  // log10 of the share of names (each counted by its probability) that
  // begin with letter c (0-25): how likely an initial is to be that letter.
  [[nodiscard]] double initialScore(int c) const { return initials_[static_cast<size_t>(c)]; }
  // The initials of the people of a surname (GB for SHAW, among others):
  // none when the list knows no one of that name.
  [[nodiscard]] const std::vector<std::string>* initialsOf(std::string_view surname) const;
  // The 26 letters, the likeliest initial first.
  [[nodiscard]] const std::string& initialsByLikelihood() const { return byLikelihood_; }

 private:
  WordTable table_;
  std::unordered_map<std::string, double> weights_;
  std::unordered_map<std::string, std::vector<std::string>> initialsOf_;
  std::array<double, 26> initials_{};
  std::string byLikelihood_;
};

// The lists compiled into the program (names.txt, initials.txt), read at its first use (safe from
// several threads).
const NameList& builtinNames();

}  // namespace qb

#endif  // QB_WORDS_NAME_LIST_H_
