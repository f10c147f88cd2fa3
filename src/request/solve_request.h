// The solve request that every face makes, whatever it reads: its fields,
// their defaults and limits, and the one check that turns them into the
// options of a solve or says, in words, what is wrong.
//
// A face only translates: the command line reads its arguments into
// SolveFields, the server a JSON body. Where the faces differ on purpose (a
// server shares its time among its clients), the difference is a parameter
// of the check, SolveLimits, not a check of its own.
#ifndef QB_REQUEST_SOLVE_REQUEST_H_
#define QB_REQUEST_SOLVE_REQUEST_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "pipeline/solve_pipeline.h"

namespace qb {

struct SolveLimits {
  size_t defaultTop;
  size_t maxTop;
  std::optional<double> defaultSeconds;  // none: no time limit
  std::optional<double> maxSeconds;      // none: any finite number
};

inline constexpr double kDefaultSkipPercent = 10;
inline constexpr SolveLimits kCommandLineLimits{3, 10'000, std::nullopt, std::nullopt};
inline constexpr SolveLimits kWebLimits{5, 100, 30, 120};

// The fields as a face read them, before any check. A field left empty takes
// its default. A value of the wrong kind (a string where a number belongs)
// is given as NaN, which the check refuses with the field's message.
struct SolveFields {
  std::optional<double> top;  // a whole number of decodings
  std::string order = "likely";
  std::optional<double> skipPercent;
  std::vector<std::string> known;  // each "Q=E,X=T" (see known_letters.h)
  std::optional<double> timeLimitSeconds;
  std::string wordBreaks = "auto";  // or "kept", "none" (see word_breaks.h)
};

// How a face spells the fields, for its messages: "--top", "\"top\"".
struct SolveFieldNames {
  std::string_view top, order, skip, known, timeLimit, wordBreaks;
};

// Checks the fields and sets *options to what they give (top, order,
// skipFraction, known, timeLimit, wordBreaks; the rest as SolveOptions has
// them). On failure returns InvalidArgument in one line that names the
// field: "--top must be a whole number from 1 to 10000", "\"known\": the
// cipher letter Q is given as both E and T"; *options is then unspecified.
// A time limit becomes whole milliseconds, rounded, and at least one: a
// limit too short to see is still a limit, never none.
[[nodiscard]] Status checkSolveFields(const SolveFields& fields, const SolveLimits& limits,
                                      const SolveFieldNames& names, SolveOptions* options);

// What is wrong with a cryptogram or a sentence to encipher (`what` names
// it): "the cryptogram is empty" when it has no word, or too many characters
// (UTF-8 code points) past maxCharacters; "" when nothing is.
[[nodiscard]] std::string textProblem(std::string_view text, std::string_view what,
                                      size_t maxCharacters);

// The number of characters (code points) of UTF-8 text.
[[nodiscard]] size_t characterCount(std::string_view utf8);

}  // namespace qb

#endif  // QB_REQUEST_SOLVE_REQUEST_H_
