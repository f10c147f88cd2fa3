// The server's network side: it listens, takes connections and keeps them,
// all on one thread that never blocks. A connection waiting on its client
// costs that thread nothing (see HttpConnection for what bounds each one).
//
// At most kMaxConnections (http_limits.h) are held at once. A connection past that makes
// room by closing the oldest one that waits on its client; when none waits,
// the new one is closed at once. The same when the process runs out of
// descriptors before that: an accept that fails for lack of one closes the
// oldest connection waiting on its client and accepts again. So no number
// of slow clients keeps a new one out for longer than it takes to open a
// connection.
//
// Nothing thrown on the network thread ends it: what escapes a connection's
// own guard (HttpConnection) is counted with the rest, and run() goes on.
#ifndef QB_HTTP_HTTP_SERVER_H_
#define QB_HTTP_HTTP_SERVER_H_

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <list>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "base/status.h"
#include "base/thread_annotations.h"
#include "http/http_connection.h"

namespace qb {

class HttpServer {
 public:
  explicit HttpServer(HttpHandlers handlers);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address, and sets *bound to the port bound; port 0 takes a
  // free port. On failure returns IoError (NotFound for a name that is
  // unknown) with the line to print: "cannot listen on HOST port PORT: why".
  [[nodiscard]] Status bind(const std::string& host, int port, int* bound);

  // Serves on the calling thread until stop(). REQUIRES: bound.
  void run();

  // The network thread's context: what is posted to it runs there.
  [[nodiscard]] boost::asio::io_context& context() { return io_; }

  // Errors that ended a connection (or escaped one) so far, and what the
  // last of them was ("" before any).
  [[nodiscard]] size_t failures() const { return failures_; }
  [[nodiscard]] std::string lastFailure() const EXCLUDES(lastFailureMutex_);

  // Stops taking connections and closes every one: those waiting on their
  // client at once, the others once their answers are written, and all that
  // are left after kStopGrace. run() returns then. Safe from any thread,
  // more than once, and before run().
  void stop();

 private:
  void accept();
  void admit(boost::asio::ip::tcp::socket socket);
  // Closes the oldest connection waiting on its client; false if none does.
  bool closeOldestIdle();

  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::acceptor acceptor_{io_};
  boost::asio::steady_timer pause_{io_};     // after a failed accept
  boost::asio::steady_timer deadline_{io_};  // of a stop
  bool stopping_ = false;
  HttpHandlers handlers_;
  std::atomic<size_t> failures_{0};
  mutable Mutex lastFailureMutex_;
  std::string lastFailure_ GUARDED_BY(lastFailureMutex_);
  std::list<std::shared_ptr<HttpConnection>> open_;  // oldest first
};

}  // namespace qb

#endif  // QB_HTTP_HTTP_SERVER_H_
