#include "http/http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/post.hpp>

namespace qb {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Out of descriptors with no connection to close, or out of memory,
// accepting again at once would only fail again: the server waits this
// long, while its connections end.
constexpr std::chrono::milliseconds kAcceptPause{50};

bool outOfDescriptors(const boost::system::error_code& error) {
  return error == boost::system::errc::too_many_files_open ||
         error == boost::system::errc::too_many_files_open_in_system;
}

}  // namespace

HttpServer::HttpServer(HttpHandlers handlers) : handlers_(std::move(handlers)) {
  handlers_.failed = [this, counted = std::move(handlers_.failed)](std::string_view what) {
    ++failures_;
    {
      MutexLock lock(lastFailureMutex_);
      lastFailure_ = what;
    }
    if (counted) counted(what);
  };
}

std::string HttpServer::lastFailure() const {
  MutexLock lock(lastFailureMutex_);
  return lastFailure_;
}

Status HttpServer::bind(const std::string& host, int port, int* bound) {
  *bound = -1;
  const std::string where = "cannot listen on " + host + " port " + std::to_string(port);
  boost::system::error_code error;
  tcp::resolver resolver(io_);
  const auto found = resolver.resolve(
      host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error || found.empty()) {
    return Status::NotFound(error ? where + ": " + error.message() : where);
  }
  const tcp::endpoint endpoint = found.begin()->endpoint();
  // SO_REUSEADDR lets the server start again at once after a stop; the port
  // is still not shared with a second server while this one listens.
  if (!acceptor_.open(endpoint.protocol(), error)) {
    acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
  }
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(SOMAXCONN, error);
  if (error) return Status::IoError(where + ": " + error.message());
  *bound = acceptor_.local_endpoint(error).port();
  accept();
  return {};
}

void HttpServer::run() {
  for (;;) {
    try {
      io_.run();
      return;
    } catch (const std::exception& e) {
      // Every connection's work is guarded; this is what slipped past.
      handlers_.failed(e.what());
    }
  }
}

void HttpServer::stop() {
  net::post(io_, [this] {
    if (stopping_) return;
    stopping_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.cancel();
    const auto all = open_;
    for (const auto& connection : all) connection->finish();
    if (open_.empty()) return;
    deadline_.expires_after(kStopGrace);
    deadline_.async_wait([this](boost::system::error_code error) {
      if (error) return;  // every connection closed in time
      const auto left = open_;
      for (const auto& connection : left) connection->close();
      io_.stop();
    });
  });
}

void HttpServer::accept() {
  acceptor_.async_accept(io_, [this](boost::system::error_code error, tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (!error) {
      admit(std::move(socket));
      return accept();
    }
    // The descriptor a waiting connection gives back is the one the next
    // accept takes.
    if (outOfDescriptors(error) && closeOldestIdle()) return accept();
    pause_.expires_after(kAcceptPause);
    pause_.async_wait([this](boost::system::error_code waited) {
      if (!waited) accept();
    });
  });
}

bool HttpServer::closeOldestIdle() {
  const auto oldestIdle =
      std::find_if(open_.begin(), open_.end(), [](const auto& c) { return c->idle(); });
  if (oldestIdle == open_.end()) return false;
  (*oldestIdle)->close();
  return true;
}

void HttpServer::admit(tcp::socket socket) {
  if (open_.size() >= kMaxConnections && !closeOldestIdle()) return;  // the socket closes
  auto connection = std::make_shared<HttpConnection>(
      HttpConnection::Ops::make(std::move(socket)), handlers_, [this](HttpConnection* closed) {
        open_.remove_if([closed](const auto& c) { return c.get() == closed; });
        if (stopping_ && open_.empty()) deadline_.cancel();
      });
  open_.push_back(connection);
  connection->start();
}

}  // namespace qb
