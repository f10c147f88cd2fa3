// One HTTP connection of the server, which carries one request: it reads
// the request within fixed bounds, hands it to the server's handler, writes
// the answer the handler gives (whole, or as a stream), and closes.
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
// Nothing a connection's work throws leaves it: the error is counted
// (HttpHandlers::failed), answered with a 500 when no byte of an answer has
// gone yet, and the connection closes; the server goes on.
//
// An HTTP/1.0 client is answered in HTTP/1.0: no interim responses, and a
// stream is the bare body, ended by closing the connection.
//
// After the answer the connection shuts its side and reads what the client
// still sends, for a short while, then closes: closing with unread data
// would reset the connection, and the client might lose the answer.
//
// Every member is used on the server's one network thread, never elsewhere.
// The connection costs no thread while it waits; a waiting connection holds
// its socket, a parser and a read buffer of at most kReadBufferBytes.
//
// The class is a template over its stream so that the same code reads
// from memory in the fuzz target; the server's connections are
// HttpConnection, over TCP (see StreamOps for what a stream must offer).
#ifndef QB_HTTP_HTTP_CONNECTION_H_
#define QB_HTTP_HTTP_CONNECTION_H_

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
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_limits.h"

namespace qb {

inline constexpr size_t kReadBufferBytes = 2 * kMaxHeaderBytes;

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// What the connection needs of its stream beyond reading and writing.
template <typename Stream>
struct StreamOps;

template <>
struct StreamOps<boost::beast::tcp_stream> {
  using Stream = boost::beast::tcp_stream;
  static Stream make(boost::asio::ip::tcp::socket socket) { return Stream(std::move(socket)); }
  static void expiresAfter(Stream& s, std::chrono::steady_clock::duration d) { s.expires_after(d); }
  static void expiresNever(Stream& s) { s.expires_never(); }
  static void shutdownSend(Stream& s) {
    boost::beast::error_code ignored;
    s.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  }
  static void close(Stream& s) { s.close(); }
  static bool isOpen(Stream& s) { return s.socket().is_open(); }
  // The numeric address the connection came in on.
  static std::string localAddress(Stream& s);
};

template <typename Connection>
struct BasicHttpHandlers {
  size_t maxBodyBytes = 0;
  // A request read whole: the handler answers it, now or later, through the
  // connection.
  std::function<void(const std::shared_ptr<Connection>&, HttpRequest&)> request;
  // The answer to a request that could not be read: `status` and a message
  // naming the problem.
  std::function<HttpResponse(int status, const std::string& problem)> refusal;
  // Something the connection's work threw; the connection has ended.
  std::function<void(std::string_view what)> failed;
};

template <typename Stream>
class BasicHttpConnection : public std::enable_shared_from_this<BasicHttpConnection<Stream>> {
 public:
  using Ops = StreamOps<Stream>;
  using Handlers = BasicHttpHandlers<BasicHttpConnection>;

  // `closed` is called once, when the connection closes. REQUIRES: handlers
  // outlive the connection.
  BasicHttpConnection(Stream stream, const Handlers& handlers,
                      std::function<void(BasicHttpConnection*)> closed);
  BasicHttpConnection(const BasicHttpConnection&) = delete;
  BasicHttpConnection& operator=(const BasicHttpConnection&) = delete;

  // Starts reading the request.
  void start();
  // Whether the connection waits on its client: reading the request, or
  // reading the last bytes before closing. Such a connection may be closed
  // at any time without losing an answer in hand.
  [[nodiscard]] bool idle() const { return state_ != State::answering; }
  [[nodiscard]] bool open() { return Ops::isOpen(stream_); }
  // Closes the stream now; pending reads, writes and waits end.
  void close();
  // Closes the stream now when idle, else once the answer in hand is
  // written.
  void finish();

  // The numeric address the connection came in on.
  [[nodiscard]] const std::string& localAddress() const { return localAddress_; }
  // The HTTP version of the request: 10 or 11.
  [[nodiscard]] unsigned version() const { return version_; }
  [[nodiscard]] Stream& stream() { return stream_; }

  // Once per request, one of: a whole answer; or a stream, the header first
  // and then pieces of the body, each written when the last one was, and an
  // end.
  void answer(HttpResponse response);
  // `written` gets whether the header, or the piece, reached the client's
  // side; the next write may start then, not before.
  void beginStream(boost::beast::http::response<boost::beast::http::empty_body> header,
                   std::function<void(bool written)> written);
  void sendPiece(std::string data, std::function<void(bool written)> written);
  void endStream();
  // Whether a write has begun and not yet ended.
  [[nodiscard]] bool writing() const { return writing_; }

  // Calls tick every `interval` until it returns false or the connection
  // closes. One series at a time.
  void every(std::chrono::milliseconds interval, std::function<bool()> tick);

  // Runs `work` as the connection's own: whatever it throws ends this
  // connection only (see the top of this file).
  template <typename Work>
  void guarded(Work&& work) noexcept;

 private:
  enum class State { reading, answering, lingering };

  void readBody();
  void refuse(boost::beast::error_code error);
  void writeThenLinger(std::shared_ptr<HttpResponse> response);
  void linger();
  void drain();
  void scheduleTick();
  void fail(std::string_view what) noexcept;
  // The handler of a write: clears writing(), then `then`, guarded.
  template <typename Then>
  auto afterWrite(Then then);

  Stream stream_;
  const Handlers& handlers_;
  std::function<void(BasicHttpConnection*)> closed_;
  std::string localAddress_;
  State state_ = State::reading;
  bool finishing_ = false;
  bool headRequest_ = false;
  bool wroteAny_ = false;  // some of an answer has gone
  bool writing_ = false;
  unsigned version_ = 11;
  boost::beast::flat_buffer buffer_{kReadBufferBytes};
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  boost::asio::steady_timer ticker_;
  std::chrono::milliseconds interval_{0};
  std::function<bool()> tick_;
  bool ticking_ = false;
  size_t drained_ = 0;
};

template <typename Stream>
template <typename Work>
void BasicHttpConnection<Stream>::guarded(Work&& work) noexcept {
  try {
    work();
  } catch (const std::bad_alloc&) {
    fail("not enough memory");
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("an unknown error");
  }
}

using HttpConnection = BasicHttpConnection<boost::beast::tcp_stream>;
using HttpHandlers = HttpConnection::Handlers;

extern template class BasicHttpConnection<boost::beast::tcp_stream>;

}  // namespace qb

#endif  // QB_HTTP_HTTP_CONNECTION_H_
