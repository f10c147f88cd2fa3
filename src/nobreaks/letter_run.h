// A cryptogram read without word breaks: its letters in a run, and the
// text given back with the breaks of a split put in.
#ifndef QB_NOBREAKS_LETTER_RUN_H_
#define QB_NOBREAKS_LETTER_RUN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nobreaks/key_climber.h"

namespace qb {

// The letters A-Z and a-z of a text as codes 0-25; everything else is
// passed over.
std::vector<uint8_t> letterCodes(std::string_view text);

// The text decoded by `key` with its word breaks put back: the letters
// split into parts of the given lengths (in order; they sum to the number
// of letters), one blank between parts; the blanks of the text are dropped;
// other characters stay after the letter they follow. A letter keeps its
// case. With key null the cipher letters are kept (upper-cased).
std::string withBreaks(std::string_view text, const std::vector<size_t>& parts, const PlainOf* key);

}  // namespace qb

#endif  // QB_NOBREAKS_LETTER_RUN_H_
