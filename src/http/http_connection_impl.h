// The members of BasicHttpConnection, for the files that instantiate it:
// http_connection.cpp over TCP, and the fuzz target over memory.
#ifndef QB_HTTP_HTTP_CONNECTION_IMPL_H_
#define QB_HTTP_HTTP_CONNECTION_IMPL_H_

#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "http/http_connection.h"

namespace qb {

namespace connection_detail {

// How long, and how much, a connection reads after its answer before it
// closes.
inline constexpr std::chrono::seconds kLingerTime{2};
inline constexpr size_t kMaxDrainBytes = 1024 * 1024;
inline constexpr size_t kDrainChunk = 4096;

}  // namespace connection_detail

template <typename Stream>
BasicHttpConnection<Stream>::BasicHttpConnection(Stream stream, const Handlers& handlers,
                                                 std::function<void(BasicHttpConnection*)> closed)
    : stream_(std::move(stream)),
      handlers_(handlers),
      closed_(std::move(closed)),
      localAddress_(Ops::localAddress(stream_)),
      ticker_(stream_.get_executor()) {}

template <typename Stream>
void BasicHttpConnection<Stream>::start() {
  namespace http = boost::beast::http;
  // One deadline for the whole header, not for each read: a client that
  // trickles a byte now and then is cut off all the same.
  Ops::expiresAfter(stream_, kHeaderDeadline);
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
  parser_->body_limit(handlers_.maxBodyBytes);
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
        self->guarded([&] {
          if (error) return self->refuse(error);
          const HttpRequest& request = self->parser_->get();
          self->headRequest_ = request.method() == http::verb::head;
          self->version_ = request.version() >= 11 ? 11 : 10;
          // HTTP/1.0 has no interim responses: its client simply sends the body.
          if (self->version_ >= 11 &&
              boost::beast::iequals(request[http::field::expect], "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            self->writing_ = true;
            boost::asio::async_write(self->stream_, boost::asio::buffer(kContinue),
                                     self->afterWrite([self](bool written) {
                                       if (!written) return self->close();
                                       self->readBody();
                                     }));
            return;
          }
          self->readBody();
        });
      });
}

template <typename Stream>
void BasicHttpConnection<Stream>::readBody() {
  namespace http = boost::beast::http;
  Ops::expiresAfter(stream_, kBodyDeadline);
  http::async_read(stream_, buffer_, *parser_,
                   [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
                     self->guarded([&] {
                       if (error) return self->refuse(error);
                       self->state_ = State::answering;
                       Ops::expiresNever(self->stream_);
                       HttpRequest request = self->parser_->release();
                       self->parser_.reset();
                       self->buffer_.clear();
                       self->buffer_.shrink_to_fit();
                       self->handlers_.request(self, request);
                     });
                   });
}

template <typename Stream>
void BasicHttpConnection<Stream>::refuse(boost::beast::error_code error) {
  namespace http = boost::beast::http;
  const bool unreadable =
      error.category() == http::make_error_code(http::error::bad_target).category() &&
      error != http::error::end_of_stream && error != http::error::partial_message;
  if (!unreadable) return close();  // gone, timed out or closed by the server
  int status = 400;
  std::string problem = "the request could not be read: " + error.message();
  if (error == http::error::header_limit || error == http::error::buffer_overflow) {
    status = 431;
    problem = "the request's headers are over " + std::to_string(kMaxHeaderBytes / 1024) + " KB";
  } else if (error == http::error::body_limit) {
    status = 413;
    problem = "the request body is over " + std::to_string(handlers_.maxBodyBytes / 1024) + " KB";
  }
  writeThenLinger(std::make_shared<HttpResponse>(handlers_.refusal(status, problem)));
}

template <typename Stream>
void BasicHttpConnection<Stream>::answer(HttpResponse response) {
  writeThenLinger(std::make_shared<HttpResponse>(std::move(response)));
}

template <typename Stream>
template <typename Then>
auto BasicHttpConnection<Stream>::afterWrite(Then then) {
  return [self = this->shared_from_this(), then = std::move(then)](boost::beast::error_code error,
                                                                   size_t) mutable {
    self->writing_ = false;
    self->guarded([&] { then(!error); });
  };
}

template <typename Stream>
void BasicHttpConnection<Stream>::writeThenLinger(std::shared_ptr<HttpResponse> response) {
  namespace http = boost::beast::http;
  state_ = State::answering;
  response->version(version_);
  response->keep_alive(false);
  response->prepare_payload();
  Ops::expiresAfter(stream_, kWriteDeadline);
  wroteAny_ = true;
  writing_ = true;
  auto then = [self = this->shared_from_this()](bool written) {
    if (!written) return self->close();
    self->linger();
  };
  if (headRequest_) {
    // The header says how long the body would be; the body is left out.
    auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*response);
    http::async_write_header(
        stream_, *serializer,
        afterWrite([then, serializer, response](bool written) mutable { then(written); }));
  } else {
    http::async_write(stream_, *response,
                      afterWrite([then, response](bool written) mutable { then(written); }));
  }
}

template <typename Stream>
void BasicHttpConnection<Stream>::beginStream(
    boost::beast::http::response<boost::beast::http::empty_body> header,
    std::function<void(bool written)> written) {
  namespace http = boost::beast::http;
  state_ = State::answering;
  auto response = std::make_shared<http::response<http::empty_body>>(std::move(header));
  response->version(version_);
  response->keep_alive(false);
  // HTTP/1.0 has no chunks: its stream ends when the connection closes.
  if (version_ >= 11) response->chunked(true);
  auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*response);
  Ops::expiresAfter(stream_, kWriteDeadline);
  wroteAny_ = true;
  writing_ = true;
  http::async_write_header(stream_, *serializer,
                           afterWrite([self = this->shared_from_this(), response, serializer,
                                       written = std::move(written)](bool ok) {
                             written(ok);
                             if (!ok) self->close();
                           }));
}

template <typename Stream>
void BasicHttpConnection<Stream>::sendPiece(std::string data,
                                            std::function<void(bool written)> written) {
  auto payload = std::make_shared<std::string>(std::move(data));
  Ops::expiresAfter(stream_, kWriteDeadline);
  writing_ = true;
  auto then =
      afterWrite([self = this->shared_from_this(), payload, written = std::move(written)](bool ok) {
        written(ok);
        if (!ok) self->close();
      });
  if (version_ >= 11) {
    boost::asio::async_write(stream_, boost::beast::http::make_chunk(boost::asio::buffer(*payload)),
                             std::move(then));
  } else {
    boost::asio::async_write(stream_, boost::asio::buffer(*payload), std::move(then));
  }
}

template <typename Stream>
void BasicHttpConnection<Stream>::endStream() {
  if (version_ < 11) return linger();  // closing ends the body
  Ops::expiresAfter(stream_, kWriteDeadline);
  writing_ = true;
  boost::asio::async_write(stream_, boost::beast::http::make_chunk_last(),
                           afterWrite([self = this->shared_from_this()](bool written) {
                             if (!written) return self->close();
                             self->linger();
                           }));
}

template <typename Stream>
void BasicHttpConnection<Stream>::finish() {
  finishing_ = true;
  if (idle()) close();
}

template <typename Stream>
void BasicHttpConnection<Stream>::linger() {
  if (finishing_) return close();
  state_ = State::lingering;
  Ops::shutdownSend(stream_);
  Ops::expiresAfter(stream_, connection_detail::kLingerTime);
  drain();
}

template <typename Stream>
void BasicHttpConnection<Stream>::drain() {
  // What is read now is thrown away; the buffer may still be full of a
  // request that was refused.
  buffer_.clear();
  stream_.async_read_some(
      buffer_.prepare(connection_detail::kDrainChunk),
      [self = this->shared_from_this()](boost::beast::error_code error, size_t n) {
        self->guarded([&] {
          self->drained_ += n;
          if (error || self->drained_ > connection_detail::kMaxDrainBytes) {
            return self->close();
          }
          self->drain();
        });
      });
}

template <typename Stream>
void BasicHttpConnection<Stream>::every(std::chrono::milliseconds interval,
                                        std::function<bool()> tick) {
  interval_ = interval;
  tick_ = std::move(tick);
  scheduleTick();
}

template <typename Stream>
void BasicHttpConnection<Stream>::scheduleTick() {
  ticker_.expires_after(interval_);
  ticker_.async_wait([self = this->shared_from_this()](boost::beast::error_code error) {
    if (error || !self->open()) return;
    bool again = false;
    self->ticking_ = true;
    self->guarded([&] { again = self->tick_(); });
    self->ticking_ = false;
    if (again && self->open()) return self->scheduleTick();
    self->tick_ = nullptr;
  });
}

template <typename Stream>
void BasicHttpConnection<Stream>::fail(std::string_view what) noexcept {
  if (handlers_.failed) handlers_.failed(what);
  if (!wroteAny_ && !writing_ && open()) {
    try {
      finishing_ = true;  // no lingering: the connection is in an unknown state
      return answer(handlers_.refusal(500, "internal error: " + std::string(what)));
    } catch (...) {
      // No answer can go: the connection only closes.
    }
  }
  close();
}

template <typename Stream>
void BasicHttpConnection<Stream>::close() {
  const auto self = this->shared_from_this();  // the callback may drop the last owner
  Ops::close(stream_);
  ticker_.cancel();
  // What the ticks hold may hold the connection: let go of it now, or once
  // the tick that closed it has returned.
  if (!ticking_) tick_ = nullptr;
  if (auto closed = std::move(closed_)) {
    closed_ = nullptr;
    closed(this);
  }
}

}  // namespace qb

#endif  // QB_HTTP_HTTP_CONNECTION_IMPL_H_
