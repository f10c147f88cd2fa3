#include "request/solve_request.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "request/known_letters.h"
#include "words/cipher_words.h"

namespace qb {

namespace {

// A number as people write it: 120, 0.5.
std::string shown(double v) {
  // to_string writes six decimals, so 120 is "120.000000", which loses its zeros and then its
  // point. The point keeps the zero of 120 itself from being stripped.
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

Status refused(std::string_view name, const std::string& problem) {
  return Status::InvalidArgument(std::string(name) + problem);
}

// A limit past this (thirty years) is no limit in practice; held to it, the
// milliseconds stay in range.
constexpr double kLongestSeconds = 1e9;

}  // namespace

Status checkSolveFields(const SolveFields& fields, const SolveLimits& limits,
                        const SolveFieldNames& names, SolveOptions* checked) {
  SolveOptions options;
  const double top = fields.top.value_or(static_cast<double>(limits.defaultTop));
  if (!(top >= 1 && top <= static_cast<double>(limits.maxTop) && top == std::floor(top))) {
    return refused(names.top, " must be a whole number from 1 to " + std::to_string(limits.maxTop));
  }
  options.top = static_cast<size_t>(top);

  if (fields.order != "likely" && fields.order != "search") {
    return refused(names.order, " must be likely or search");
  }
  options.order = fields.order == "search" ? SolveOrder::kSearch : SolveOrder::kLikely;

  const std::optional<WordBreaks> reading = wordBreaksNamed(fields.wordBreaks);
  if (!reading) return refused(names.wordBreaks, " must be auto, kept or none");
  options.wordBreaks = *reading;

  const double skip = fields.skipPercent.value_or(kDefaultSkipPercent);
  if (!(skip >= 0 && skip <= 100)) {
    return refused(names.skip, " must be a number from 0 to 100 (a percentage)");
  }
  options.skipFraction = skip / 100;

  for (const std::string& pairs : fields.known) {
    if (const Status added = addKnownLetters(pairs, &options.known); !added.ok()) {
      return refused(names.known, ": " + added.message());
    }
  }

  const std::optional<double> seconds =
      fields.timeLimitSeconds ? fields.timeLimitSeconds : limits.defaultSeconds;
  if (seconds) {
    const double most = limits.maxSeconds.value_or(HUGE_VAL);
    if (!(*seconds > 0 && *seconds <= most && std::isfinite(*seconds))) {
      return refused(names.timeLimit,
                     limits.maxSeconds
                         ? " must be a number above 0 and at most " + shown(most) + " seconds"
                         : std::string(" must be a number of seconds above 0"));
    }
    options.timeLimit = std::chrono::milliseconds(
        std::max<int64_t>(1, std::llround(std::min(*seconds, kLongestSeconds) * 1000)));
  }
  *checked = std::move(options);
  return {};
}

size_t characterCount(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8) {
    // The two bytes of "é", C3 and A9, mask to C0 and 80, so only the first is counted.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;  // not a continuation byte
  }
  return count;
}

std::string textProblem(std::string_view text, std::string_view what, size_t maxCharacters) {
  const std::string the = "the " + std::string(what);
  if (isBlankText(text)) return the + " is empty";
  if (text.size() <= maxCharacters) return "";  // no more characters than bytes
  const size_t characters = characterCount(text);
  if (characters <= maxCharacters) return "";
  return the + " has " + std::to_string(characters) + " characters; at most " +
         std::to_string(maxCharacters) + " are taken";
}

}  // namespace qb
