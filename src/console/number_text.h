// Number texts of the options dialogue.
#ifndef QB_CONSOLE_NUMBER_TEXT_H_
#define QB_CONSOLE_NUMBER_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// The shortest decimal text that reads back as the same double, with at least
// one digit after the point: 10.0, 7.000000000000001, -0.0. Magnitudes
// outside 0.001 to 10,000,000 (zero aside) use the scientific form 1.0E10,
// 1.5E-5.
std::string numberText(double value);

// Reads an optional sign, digits with an optional point and fraction, and an
// optional exponent, with blanks around it. nullopt for anything else, and
// for a number too large for a double.
std::optional<double> parseNumber(std::string_view text);

}  // namespace qb

#endif  // QB_CONSOLE_NUMBER_TEXT_H_
