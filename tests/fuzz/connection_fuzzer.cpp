// The server's connection code itself, over memory instead of a socket:
// the input is what a client sends, cut into pieces where the input says,
// each read by the connection before the next comes, with a half-close
// somewhere or at the end; a piece may be sent many times over. So
// chunked bodies, chunk extensions, trailers,
// pipelined requests, interim answers and half-closes are all read as the
// server reads them, and answered whole, streamed, or by a handler that
// throws. Nothing may escape the connection, nothing but that handler may
// fail, and every connection closes.
//
// An input is read as FuzzedDataProvider reads it: the pieces from the
// front, the numbers from the back (the read size, then for each piece its
// length, how many times it is sent, and a byte that is 0 to half-close
// there); the seeds are laid out so.
#include <fuzzer/FuzzedDataProvider.h>

#include <boost/beast/_experimental/test/stream.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "http/http_connection_impl.h"

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;

// A stream in memory that knows whether it has been closed.
class MemoryStream : public boost::beast::test::stream {
 public:
  using boost::beast::test::stream::stream;
  bool closed = false;
};

}  // namespace

namespace qb {

template <>
struct StreamOps<MemoryStream> {
  static void expiresAfter(MemoryStream&, std::chrono::steady_clock::duration) {}
  static void expiresNever(MemoryStream&) {}
  // Memory has no half-close: the client's end is what ends the drain.
  static void shutdownSend(MemoryStream&) {}
  static void close(MemoryStream& s) {
    s.closed = true;
    s.close();
  }
  static bool isOpen(MemoryStream& s) { return !s.closed; }
  static std::string localAddress(MemoryStream&) { return "127.0.0.1"; }
};

}  // namespace qb

namespace {

using Connection = qb::BasicHttpConnection<MemoryStream>;

constexpr const char* kThrown = "a handler that throws";

qb::HttpResponse answerOf(int status, std::string body) {
  qb::HttpResponse response{static_cast<http::status>(status), 11};
  response.set(http::field::content_type, "text/plain");
  response.body() = std::move(body);
  return response;
}

// Writes three pieces of a stream, each once the last is written, and ends.
void streamPieces(const std::shared_ptr<Connection>& c, int left) {
  if (left == 0) return c->endStream();
  c->sendPiece("event: progress\ndata: " + std::to_string(left) + "\n\n", [c, left](bool written) {
    if (written) streamPieces(c, left - 1);
  });
}

const Connection::Handlers kHandlers{
    1024,
    [](const std::shared_ptr<Connection>& c, qb::HttpRequest& request) {
      const std::string_view target = request.target();
      if (target.starts_with("/throw")) throw std::runtime_error(kThrown);
      if (target.starts_with("/stream")) {
        http::response<http::empty_body> header{http::status::ok, 11};
        header.set(http::field::content_type, "text/event-stream");
        c->beginStream(std::move(header), [c](bool written) {
          if (written) streamPieces(c, 3);
        });
        return;
      }
      c->answer(answerOf(200, std::to_string(request.body().size())));
    },
    [](int status, const std::string& problem) { return answerOf(status, problem); },
    // The connection's own code never fails: only the handler that throws.
    [](std::string_view what) {
      if (what != kThrown) std::abort();
    }};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  net::io_context io;
  MemoryStream client(io);
  MemoryStream server(io);
  client.connect(server);
  // How much each read of the connection may take at most.
  server.read_size(input.ConsumeIntegralInRange<size_t>(1, 8192));
  bool closed = false;
  const auto connection =
      std::make_shared<Connection>(std::move(server), kHandlers, [&closed](Connection*) {
        if (closed) std::abort();  // closed twice
        closed = true;
      });
  connection->start();
  io.poll();
  while (input.remaining_bytes() > 0) {
    const size_t length = input.ConsumeIntegralInRange<size_t>(0, 512);
    // Sent again and again, so that short inputs reach past the limits of
    // the headers (16 KB), the read buffer (32 KB) and the body (1 KB here).
    const size_t times = input.ConsumeIntegralInRange<size_t>(1, 128);
    std::string piece;
    const std::string once = input.ConsumeBytesAsString(length);
    for (size_t i = 0; i < times; ++i) piece += once;
    boost::beast::error_code ignored;
    if (!piece.empty()) client.write_some(net::buffer(piece), ignored);
    io.restart();
    io.poll();
    // A half-close in the middle.
    if (input.remaining_bytes() > 0 && input.ConsumeIntegral<uint8_t>() == 0) break;
  }
  client.close();
  io.restart();
  io.run();
  // Whatever came, the connection has ended, and what it wrote is HTTP.
  if (!closed) std::abort();
  const std::string_view written = client.str();
  if (!written.empty() && !written.starts_with("HTTP/1.")) std::abort();
  return 0;
}
