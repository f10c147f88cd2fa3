// The server's network side: it listens, takes connections and keeps them,
// all on one thread that never blocks. A connection waiting on its client
// costs that thread nothing (see HttpConnection for what bounds each one).
//
// At most kMaxConnections (http_limits.h) are held at once. A connection past that makes
// room by closing the oldest one that waits on its client; when none waits,
// the new one is closed at once. So no number of slow clients keeps a new
// one out for longer than it takes to open a connection.
#ifndef QB_SERVER_HTTP_SERVER_H_
#define QB_SERVER_HTTP_SERVER_H_

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <list>
#include <memory>
#include <string>

#include "server/http_connection.h"

namespace qb {

class HttpServer {
 public:
  explicit HttpServer(HttpHandlers handlers);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address; port 0 takes a free port. Returns the port bound, or
  // -1 with errno set when the system refused (0 when the name is unknown).
  int bind(const std::string& host, int port);

  // Serves on the calling thread until stop(). REQUIRES: bound.
  void run();

  // Stops taking connections and closes every one: those waiting on their
  // client at once, the others once their answers are written, and all that
  // are left after kStopGrace. run() returns then. Safe from any thread,
  // more than once, and before run().
  void stop();

 private:
  void accept();
  void admit(boost::asio::ip::tcp::socket socket);

  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  boost::asio::steady_timer pause_{io_};     // after a failed accept
  boost::asio::steady_timer deadline_{io_};  // of a stop
  bool stopping_ = false;
  const HttpHandlers handlers_;
  std::list<std::shared_ptr<HttpConnection>> open_;  // oldest first
};

}  // namespace qb

#endif  // QB_SERVER_HTTP_SERVER_H_
