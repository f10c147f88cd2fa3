// Whether a cryptogram keeps its word breaks or is written without them:
// its letters in groups of five (the last group possibly shorter), or in
// one run. A reading can be forced; `auto` tells them apart by the form.
#ifndef QB_WORDS_WORD_BREAKS_H_
#define QB_WORDS_WORD_BREAKS_H_

#include <optional>
#include <string_view>

namespace qb {

enum class WordBreaks { kAuto, kKept, kNone };

// How auto reads a text: without word breaks when it is
//  - groups of letters parted by blanks, at least five groups, every one of
//    five letters but the last, which has one to five; or
//  - one run of at least kRunLetters letters (other characters than blanks
//    allowed in it) with no blank inside.
// Anything else keeps its word breaks: a sentence of four five-letter words
// does, and so does any text with a word of another length before its end.
inline constexpr size_t kRunLetters = 20;
inline constexpr size_t kFewestGroups = 5;
bool lacksWordBreaks(std::string_view text);

// The reading a choice gives a text.
bool readWithoutBreaks(std::string_view text, WordBreaks choice);

// "kept", "none", "auto" and back; nullopt for another name.
std::optional<WordBreaks> wordBreaksNamed(std::string_view name);
std::string_view wordBreaksName(WordBreaks choice);

}  // namespace qb

#endif  // QB_WORDS_WORD_BREAKS_H_
