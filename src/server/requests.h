// The JSON bodies of the web API's requests, read at the edge: every
// field's presence and type here, the values of a solve request by the
// request layer's check (with kWebLimits), so that the core sees only values
// it accepts. A body that fails a check is answered 400 with the message, which
// names the field and what is wrong with it.
//
//   solve:   {"cryptogram": str, "top": int?, "skip": number?, "known": str?,
//             "timeLimit": number?, "wordBreaks": "auto" | "kept" | "none"?}
//   encrypt: {"text": str, "seed": int?}
//
// Optional fields may be left out or given as null. Fields not listed are
// refused, so that a misspelt name is not silently ignored.
#ifndef QB_SERVER_REQUESTS_H_
#define QB_SERVER_REQUESTS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "request/solve_request.h"

namespace qb {

// Limits of the web API beyond those of a solve request (kWebLimits).
inline constexpr size_t kMaxBodyBytes = 64 * 1024;
inline constexpr size_t kMaxTextCharacters = 4000;  // cryptograms and sentences

struct EncryptRequest {
  std::string text;
  std::optional<uint64_t> seed;  // the same seed gives the same key
};

// Parses and checks a body into *request. On failure returns
// InvalidArgument with the one line the API answers (400), and *request
// is unspecified.
[[nodiscard]] Status parseSolveRequest(std::string_view body, SolveRequest* request);
[[nodiscard]] Status parseEncryptRequest(std::string_view body, EncryptRequest* request);

}  // namespace qb

#endif  // QB_SERVER_REQUESTS_H_
