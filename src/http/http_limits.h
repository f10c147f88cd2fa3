// The bounds the server's network side holds every client to, whatever it
// sends and however slowly (see HttpConnection and HttpServer).
#ifndef QB_HTTP_HTTP_LIMITS_H_
#define QB_HTTP_HTTP_LIMITS_H_

#include <chrono>
#include <cstddef>

namespace qb {

// The headers must arrive whole this long after the connection opens.
inline constexpr std::chrono::seconds kHeaderDeadline{10};
// The body must arrive whole this long after the headers.
inline constexpr std::chrono::seconds kBodyDeadline{30};
// Each write of an answer must be taken by the client within this.
inline constexpr std::chrono::seconds kWriteDeadline{30};
// Headers over this are refused with 431.
inline constexpr size_t kMaxHeaderBytes = 16 * 1024;
// Connections held at once; past that the oldest idle one is closed.
inline constexpr size_t kMaxConnections = 256;
// On a stop, how long answers in hand may take before every connection is
// closed: well within the half second a stop may take, whatever a client
// does (a stream to one that reads nothing waits on a write to the end).
inline constexpr std::chrono::milliseconds kStopGrace{200};

}  // namespace qb

#endif  // QB_HTTP_HTTP_LIMITS_H_
