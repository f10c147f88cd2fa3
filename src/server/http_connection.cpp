/*
 * Carries one request over one connection: read the header, read the body, hand the request to the
 * handler, write the answer, linger, close. The answer goes out whole through answer(), or in
 * pieces through beginStream(), sendChunk() and endStream(), in that order, each waiting for the
 * write before it to finish. Every pending operation holds a shared pointer to the connection,
 * which keeps it alive until the callback has run. Each phase sets its own deadline on the stream,
 * and failures end in close().
 */
#include "server/http_connection.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace qb {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// How long, and how much, a connection reads after its answer before it
// closes.
constexpr std::chrono::seconds kLingerTime{2};
constexpr size_t kMaxDrainBytes = 1024 * 1024;
constexpr size_t kDrainChunk = 4096;

// A v4 address mapped into v6, as a dual-stack socket reports it, is unpacked to its plain v4
// form. If the endpoint can't be read, the result is empty.
std::string numericAddress(const tcp::socket& socket) {
  beast::error_code error;
  net::ip::address address = socket.local_endpoint(error).address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  return error ? std::string() : address.to_string();
}

}  // namespace

HttpConnection::HttpConnection(tcp::socket socket, const HttpHandlers& handlers,
                               std::function<void(HttpConnection*)> closed)
    : stream_(std::move(socket)),
      handlers_(handlers),
      closed_(std::move(closed)),
      localAddress_(numericAddress(stream_.socket())),
      ticker_(stream_.get_executor()) {}

void HttpConnection::start() {
  // One deadline for the whole header, not for each read: a client that
  // trickles a byte now and then is cut off all the same.
  stream_.expires_after(kHeaderDeadline);
  // The limits belong to the parser, so they must be set before the first read.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
  parser_->body_limit(handlers_.maxBodyBytes);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code error, size_t) {
                            if (error) return self->refuse(error);
                            const HttpRequest& request = self->parser_->get();
                            // Kept on the connection because readBody() gives the parser up, while
                            // the answer still depends on both values.
                            self->headRequest_ = request.method() == http::verb::head;
                            self->version_ = request.version();
                            // Such a client may hold its body back until it is told to go on, so
                            // the body is read only after the interim answer is written. The
                            // string is static because the buffer only points at it during the
                            // write.
                            if (beast::iequals(request[http::field::expect], "100-continue")) {
                              static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                              net::async_write(self->stream_, net::buffer(kContinue),
                                               [self](beast::error_code written, size_t) {
                                                 if (written) return self->close();
                                                 self->readBody();
                                               });
                              return;
                            }
                            self->readBody();
                          });
}

void HttpConnection::readBody() {
  stream_.expires_after(kBodyDeadline);
  // Uses the same buffer and parser as the header read, since that read may already have taken in
  // part of the body.
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code error, size_t) {
                     if (error) return self->refuse(error);
                     self->state_ = State::answering;
                     // The handler may work for a long while with no read or write under way, so
                     // no deadline runs until the answer is written.
                     self->stream_.expires_never();
                     HttpRequest request = self->parser_->release();
                     self->parser_.reset();
                     self->buffer_.clear();
                     // Gives the memory back before the handler starts, rather than holding it for
                     // as long as the answer takes. drain() uses the buffer again later.
                     self->buffer_.shrink_to_fit();
                     self->handlers_.request(self, request);
                   });
}

void HttpConnection::refuse(beast::error_code error) {
  // Any http::error would do for the comparison: it only fetches the category that the parser's
  // errors share. Socket errors and timeouts have other categories. The two excluded errors mean
  // the client stopped sending, before a request or in the middle of one.
  const bool unreadable =
      error.category() == http::make_error_code(http::error::bad_target).category() &&
      error != http::error::end_of_stream && error != http::error::partial_message;
  if (!unreadable) return close();  // gone, timed out or closed by the server
  int status = 400;
  std::string problem = "the request could not be read: " + error.message();
  // Headers that overflow the buffer are reported like those over the parser's limit.
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    status = 431;
    problem = "the request's headers are over " + std::to_string(kMaxHeaderBytes / 1024) + " KB";
  } else if (error == http::error::body_limit) {
    status = 413;
    problem = "the request body is over " + std::to_string(handlers_.maxBodyBytes / 1024) + " KB";
  }
  writeThenLinger(std::make_shared<HttpResponse>(handlers_.refusal(status, problem)));
}

void HttpConnection::answer(HttpResponse response) {
  writeThenLinger(std::make_shared<HttpResponse>(std::move(response)));
}

// Shared by answer() and refuse(). The response is on the heap because the write goes on after
// this function returns.
void HttpConnection::writeThenLinger(std::shared_ptr<HttpResponse> response) {
  state_ = State::answering;
  response->version(version_);
  response->keep_alive(false);
  // Sets the Content-Length from the body, so it must follow the last change to the body.
  response->prepare_payload();
  stream_.expires_after(kWriteDeadline);
  // The captured response is otherwise unused here: it keeps the message alive until the write
  // ends.
  const auto then = [self = shared_from_this(), response](beast::error_code error, size_t) {
    if (error) return self->close();
    self->linger();
  };
  if (headRequest_) {
    // The header says how long the body would be; the body is left out.
    auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*response);
    http::async_write_header(
        stream_, *serializer,
        [then, serializer](beast::error_code error, size_t n) { then(error, n); });
  } else {
    http::async_write(stream_, *response, then);
  }
}

void HttpConnection::beginStream(http::response<http::empty_body> header,
                                 std::function<void(bool written)> written) {
  state_ = State::answering;
  auto response = std::make_shared<http::response<http::empty_body>>(std::move(header));
  response->version(version_);
  response->keep_alive(false);
  // The length isn't known yet, so the body is framed in chunks rather than by a Content-Length.
  response->chunked(true);
  auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*response);
  stream_.expires_after(kWriteDeadline);
  http::async_write_header(stream_, *serializer,
                           [self = shared_from_this(), response, serializer,
                            written = std::move(written)](beast::error_code error, size_t) {
                             // The caller hears of the failure before close() runs its own
                             // callback.
                             written(!error);
                             if (error) self->close();
                           });
}

void HttpConnection::sendChunk(std::string data, std::function<void(bool written)> written) {
  auto payload = std::make_shared<std::string>(std::move(data));
  // The deadline starts anew with each chunk, so it limits one slow write and not the length of
  // the whole stream.
  stream_.expires_after(kWriteDeadline);
  // The chunk only points at the bytes of the payload, which the callback therefore holds.
  net::async_write(stream_, http::make_chunk(net::buffer(*payload)),
                   [self = shared_from_this(), payload, written = std::move(written)](
                       beast::error_code error, size_t) {
                     written(!error);
                     if (error) self->close();
                   });
}

void HttpConnection::endStream() {
  stream_.expires_after(kWriteDeadline);
  // The zero-length last chunk tells the client that the body is complete.
  net::async_write(stream_, http::make_chunk_last(),
                   [self = shared_from_this()](beast::error_code error, size_t) {
                     if (error) return self->close();
                     self->linger();
                   });
}

// If the connection isn't idle, the flag stays set and linger() closes at once when the answer has
// been written.
void HttpConnection::finish() {
  finishing_ = true;
  if (idle()) close();
}

void HttpConnection::linger() {
  if (finishing_) return close();
  state_ = State::lingering;
  beast::error_code ignored;
  // Tells the client that nothing more will come, while reading goes on. Closing with unread input
  // could make TCP send a reset, and the client could then lose the end of the answer.
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  // Set once here and not in drain(), so it covers all the reads together.
  stream_.expires_after(kLingerTime);
  drain();
}

void HttpConnection::drain() {
  // The bytes are never committed to the buffer, so each read reuses the same space and what
  // arrives is dropped.
  stream_.async_read_some(buffer_.prepare(kDrainChunk),
                          [self = shared_from_this()](beast::error_code error, size_t n) {
                            self->drained_ += n;
                            // 256 full reads of 4096 bytes come to exactly the limit and are still
                            // allowed; the next byte closes. The client's own close arrives as an
                            // error and ends the loop too.
                            if (error || self->drained_ > kMaxDrainBytes) return self->close();
                            self->drain();
                          });
}

void HttpConnection::every(std::chrono::milliseconds interval, std::function<bool()> tick) {
  interval_ = interval;
  tick_ = std::move(tick);
  scheduleTick();
}

void HttpConnection::scheduleTick() {
  ticker_.expires_after(interval_);
  ticker_.async_wait([self = shared_from_this()](beast::error_code error) {
    // Cancelling the timer can't recall a callback that is already queued with no error, so the
    // socket is checked as well.
    if (error || !self->stream_.socket().is_open()) return;
    if (self->tick_()) return self->scheduleTick();
    // Frees whatever the function captured; a shared pointer to this connection would otherwise
    // keep it alive.
    self->tick_ = nullptr;
  });
}

// The stream still owns the descriptor, which is valid only until close().
int HttpConnection::nativeSocket() { return stream_.socket().native_handle(); }

// May run more than once, as closing the stream makes pending operations fail and their callbacks
// call it again. The closed callback still runs only once.
void HttpConnection::close() {
  const auto self = shared_from_this();  // the callback may drop the last owner but this
  stream_.close();
  ticker_.cancel();
  if (auto closed = std::move(closed_)) {
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly, and
    // before the call in case that leads back here.
    closed_ = nullptr;
    closed(this);
  }
}

}  // namespace qb
