// The web API's request bodies: any bytes are either refused with a message
// or taken with every value in its range; nothing throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const qb::Checked<qb::SolveRequest> solve = qb::parseSolveRequest(body);
  if (solve.request) {
    const qb::SolveOptions& o = solve.request->options;
    if (o.top < 1 || o.top > qb::kMaxTop || !(o.skipFraction >= 0 && o.skipFraction <= 1) ||
        o.timeLimit <= std::chrono::milliseconds(0) || o.timeLimit > qb::kMaxTimeLimit ||
        qb::characterCount(solve.request->cryptogram) > qb::kMaxTextCharacters) {
      std::abort();
    }
  } else if (solve.error.empty()) {
    std::abort();
  }
  const qb::Checked<qb::EncryptRequest> encrypt = qb::parseEncryptRequest(body);
  if (!encrypt.request && encrypt.error.empty()) std::abort();
  return 0;
}
