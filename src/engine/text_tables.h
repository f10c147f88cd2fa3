// The tables an engine makes from texts at their first use, not when it
// opens: the names list of a ranked solve (words/name_list.h) and the
// reading without word breaks (nobreaks/word_segmenter.h,
// nobreaks/letter_quadgrams.h). Each is made once, however many solves
// ask for it at once; a solve that reads none of them (the console's)
// never pays for them.
#ifndef QB_ENGINE_TEXT_TABLES_H_
#define QB_ENGINE_TEXT_TABLES_H_

#include <memory>
#include <optional>
#include <string_view>

#include "base/lazy.h"
#include "nobreaks/letter_quadgrams.h"
#include "nobreaks/word_segmenter.h"
#include "pipeline/solve_resources.h"
#include "words/name_list.h"

namespace qb {

class TextTables {
 public:
  // From the names list and its initials given, the compiled-in ones
  // where none is; the names join the words of the reading without word
  // breaks too. REQUIRES: the texts outlive the tables.
  explicit TextTables(std::optional<std::string_view> namesText = std::nullopt,
                      std::optional<std::string_view> initialsText = std::nullopt)
      : namesText_(namesText.value_or(builtinNamesText())),
        initialsText_(initialsText.value_or(builtinInitialsText())),
        names_([this, tabled = !namesText] {
          // The compiled-in list is read ahead (builtinNameTable).
          if (tabled)
            return std::make_unique<NameList>(namesText_, builtinNameTable(), initialsText_);
          return std::make_unique<NameList>(namesText_, initialsText_);
        }),
        segmenter_([this] {
          return std::make_unique<WordSegmenter>(builtinWords1Text(), namesText_, kNamePenalty);
        }),
        quadgrams_([] { return std::make_unique<LetterQuadgrams>(builtinLetters4Text()); }) {}
  TextTables(const TextTables&) = delete;
  TextTables& operator=(const TextTables&) = delete;

  [[nodiscard]] const Lazy<NameList>& names() const { return names_; }
  [[nodiscard]] const Lazy<WordSegmenter>& segmenter() const { return segmenter_; }
  [[nodiscard]] const Lazy<LetterQuadgrams>& quadgrams() const { return quadgrams_; }

  // Lends the three to a solve, none of them made yet.
  void lendTo(SolveResources* resources) const {
    resources->names = &names_;
    resources->segmenter = &segmenter_;
    resources->quadgrams = &quadgrams_;
  }

 private:
  const std::string_view namesText_, initialsText_;
  Lazy<NameList> names_;
  Lazy<WordSegmenter> segmenter_;
  Lazy<LetterQuadgrams> quadgrams_;
};

}  // namespace qb

#endif  // QB_ENGINE_TEXT_TABLES_H_
