// The web API's request bodies: any bytes are refused with a message or give
// a request within the web page's limits, and never throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  qb::SolveRequest solve;
  const qb::Status solveChecked = qb::parseSolveRequest(body, &solve);
  // A refusal says why in one line.
  if (solveChecked.ok() == !solveChecked.message().empty()) std::abort();
  if (solveChecked.message().find('\n') != std::string::npos) std::abort();
  if (solveChecked.ok()) {
    const qb::SolveOptions& o = solve.options;
    if (o.top < 1 || o.top > qb::kWebLimits.maxTop) std::abort();
    if (!(o.skipFraction >= 0 && o.skipFraction <= 1)) std::abort();
    if (!o.timeLimit || o.timeLimit->count() < 1 || o.timeLimit->count() > 120'000) std::abort();
    // The known letters are one-to-one.
    uint32_t plains = 0;
    for (const char plain : o.known) {
      if (!qb::isDecided(plain)) continue;
      const uint32_t bit = 1u << (plain - 'A');
      if (plains & bit) std::abort();
      plains |= bit;
    }
    if (qb::textProblem(solve.cryptogram, "cryptogram", qb::kMaxTextCharacters) != "") {
      std::abort();
    }
  }
  qb::EncryptRequest encrypt;
  const qb::Status encryptChecked = qb::parseEncryptRequest(body, &encrypt);
  if (encryptChecked.ok() == !encryptChecked.message().empty()) std::abort();
  return 0;
}
