// A decoding in the letter case of its cryptogram.
//
// Cryptograms come in upper, lower or mixed case; the search works on the
// upper-cased text, so a decoding comes back upper case, character for
// character in the places of the cryptogram. Put back in the cryptogram's
// case, "Gsv Hvxivg" decodes to "The Secret", not "THE SECRET".
#ifndef QB_WORDS_LETTER_CASE_H_
#define QB_WORDS_LETTER_CASE_H_

#include <string>
#include <string_view>

namespace qb {

// The decoded text with each letter lower-cased where the cryptogram has a
// lower-case letter (a-z) in the same place; every other character as it
// is, so that undecided letters ('*') stay marked. Past the end of the
// shorter of the two nothing changes.
//
// A text read without its word breaks decodes to letters in other places
// (its word breaks restored): with samePlaces false, the n-th letter or '*'
// of the decoding takes the case of the n-th letter of the cryptogram.
std::string inCaseOf(std::string_view cryptogram, std::string_view decoded, bool samePlaces = true);

}  // namespace qb

#endif  // QB_WORDS_LETTER_CASE_H_
