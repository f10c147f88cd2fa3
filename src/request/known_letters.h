// Letters a user already knows, written CIPHER=PLAIN pairs separated by
// commas ("Q=E,X=T"), from the command line and the web page.
#ifndef QB_REQUEST_KNOWN_LETTERS_H_
#define QB_REQUEST_KNOWN_LETTERS_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "search/key.h"

namespace qb {

// Adds the pairs of `text` to *known. Letters may be in either case; blanks
// (see isBlank) around a pair are ignored, and an empty text adds nothing.
// On a malformed pair, or a pair that contradicts one already there (a
// cipher letter given two plain letters, or a plain letter given to two
// cipher letters), returns InvalidArgument saying which; *known is then
// unspecified.
[[nodiscard]] Status addKnownLetters(std::string_view text, Key::Table* known);

}  // namespace qb

#endif  // QB_REQUEST_KNOWN_LETTERS_H_
