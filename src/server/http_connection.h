// One HTTP connection of the server, which carries one request: it reads
// the request within fixed bounds, hands it to the server's handler, writes
// the answer the handler gives (whole, or as a stream of chunks), and closes.
//
// Nothing a client does can hold it for long or make it large
// (http_limits.h): the headers must arrive whole within kHeaderDeadline of
// the connection opening, however slowly they trickle, and be at most
// kMaxHeaderBytes (431 past that); the body must arrive within
// kBodyDeadline after them, and be at most the handler's body limit,
// chunked or not (413); each write must be taken within kWriteDeadline.
// A request that cannot be read is refused with the status and a message
// naming the problem; a connection that runs out of time is closed.
//
// After the answer the connection shuts its side and reads what the client
// still sends, for a short while, then closes: closing with unread data
// would reset the connection, and the client might lose the answer.
//
// Every member is used on the server's one network thread, never elsewhere.
// The connection costs no thread while it waits; a waiting connection holds
// its socket, a parser and a read buffer of at most kReadBufferBytes.
#ifndef QB_SERVER_HTTP_CONNECTION_H_
#define QB_SERVER_HTTP_CONNECTION_H_

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/http_limits.h"

namespace qb {

inline constexpr size_t kReadBufferBytes = 2 * kMaxHeaderBytes;

class HttpConnection;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// What the server does with what its connections read.
struct HttpHandlers {
  size_t maxBodyBytes = 0;
  // A request read whole: the handler answers it, now or later, through the
  // connection.
  std::function<void(const std::shared_ptr<HttpConnection>&, HttpRequest&)> request;
  // The answer to a request that could not be read: `status` and a message
  // naming the problem.
  std::function<HttpResponse(int status, const std::string& problem)> refusal;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  // `closed` is called once, when the connection closes. REQUIRES: handlers
  // outlive the connection.
  HttpConnection(boost::asio::ip::tcp::socket socket, const HttpHandlers& handlers,
                 std::function<void(HttpConnection*)> closed);
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Starts reading the request.
  void start();
  // Whether the connection waits on its client: reading the request, or
  // reading the last bytes before closing. Such a connection may be closed
  // at any time without losing an answer in hand.
  [[nodiscard]] bool idle() const { return state_ != State::answering; }
  // Closes the socket now; pending reads, writes and ticks end.
  void close();
  // Closes the socket now when idle, else once the answer in hand is
  // written.
  void finish();

  // The numeric address the connection came in on.
  [[nodiscard]] const std::string& localAddress() const { return localAddress_; }
  // The socket, for watching whether the client has gone.
  [[nodiscard]] int nativeSocket();

  // Once per request, one of: a whole answer; or a stream, the header first
  // and then chunks, each written when the last one was, and an end.
  void answer(HttpResponse response);
  // `written` gets whether the header, or the chunk, reached the client's
  // side; the next write may start then, not before.
  void beginStream(boost::beast::http::response<boost::beast::http::empty_body> header,
                   std::function<void(bool written)> written);
  void sendChunk(std::string data, std::function<void(bool written)> written);
  void endStream();

  // Calls tick every `interval` until it returns false or the connection
  // closes. One series at a time.
  void every(std::chrono::milliseconds interval, std::function<bool()> tick);

 private:
  enum class State { reading, answering, lingering };

  void readBody();
  void refuse(boost::beast::error_code error);
  void writeThenLinger(std::shared_ptr<HttpResponse> response);
  void linger();
  void drain();
  void scheduleTick();

  boost::beast::tcp_stream stream_;
  const HttpHandlers& handlers_;
  std::function<void(HttpConnection*)> closed_;
  std::string localAddress_;
  State state_ = State::reading;
  bool finishing_ = false;
  bool headRequest_ = false;
  unsigned version_ = 11;
  boost::beast::flat_buffer buffer_{kReadBufferBytes};
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  boost::asio::steady_timer ticker_;
  std::chrono::milliseconds interval_{0};
  std::function<bool()> tick_;
  size_t drained_ = 0;
};

}  // namespace qb

#endif  // QB_SERVER_HTTP_CONNECTION_H_
