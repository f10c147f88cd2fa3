// The JSON bodies of the web API's requests, read at the edge: every
// field's presence and type here, the values of a solve request by the
// request layer's check (with kWebLimits), so that the core sees only values
// it accepts. A body that fails a check is answered 400 with the message, which
// names the field and what is wrong with it.
//
//   solve:   {"cryptogram": str, "top": int?, "skip": number?, "known": str?,
//             "timeLimit": number?}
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

// A checked request, or why it was refused.
template <typename T>
struct Checked {
  std::optional<T> request;
  std::string error;  // set when request is empty
};

[[nodiscard]] Checked<SolveRequest> parseSolveRequest(std::string_view body);
[[nodiscard]] Checked<EncryptRequest> parseEncryptRequest(std::string_view body);

}  // namespace qb

#endif  // QB_SERVER_REQUESTS_H_
