// Where a cryptogram's attribution begins: puzzles as newspapers print them
// end with their author, after " - ", "--" or an em dash
// ("... IN HISTORY. - KENNETH PARKER", "... YES AND NO. -- J. R. R. TOLKIEN").
//
// The attribution is the text after the last such dash, when it holds a
// letter and at most kAttributionWords words, and the text before it holds
// a word and ends a sentence there (a full stop, a question or exclamation
// mark, or a closing quotation mark, before the blanks), as a quotation
// does: "WORK - LIFE AND PLAY" is no attribution. Initials in it are one-letter words each followed
// by a full stop ("J.", "J.R.R." is three).
#ifndef QB_WORDS_ATTRIBUTION_H_
#define QB_WORDS_ATTRIBUTION_H_

#include <cstddef>
#include <string_view>

namespace qb {

inline constexpr size_t kAttributionWords = 5;

// The offset in `text` just past the dash that opens its attribution, or
// std::string_view::npos when it has none.
[[nodiscard]] size_t attributionStart(std::string_view text);

}  // namespace qb

#endif  // QB_WORDS_ATTRIBUTION_H_
