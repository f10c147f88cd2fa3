// The web page and its JSON API over HTTP: a thin face over the solver. It
// checks every request at the edge (the name it gives for the server, path,
// method, size, fields), runs searches through the SolveService, and answers
// with the JSON shapes of request/solve_json.h.
//
//   GET  /                   the page
//   POST /api/solve          {"cryptogram", ...}: the command line's object
//   POST /api/solve/stream   the same request: server-sent events, "progress"
//                            now and then and "result" (or "error") last
//   POST /api/encrypt        {"text", "seed"?}: {"text", "cryptogram", "key"}
//
// Refusals are {"error": "..."}: 400 a malformed request, 403 another host
// or origin, 404 an unknown path, 405 a wrong method (TRACE and CONNECT
// anywhere), 413 a body over 64 KB, 415 a form or a compressed body, 431
// headers over 16 KB, 500 no model or a search out of memory, 503 when the
// queue of searches waiting for a slot is full (with Retry-After). No CORS
// headers are ever sent, and Range headers are not honoured.
//
// Solves take turns (SearchQueue): one that finds the slots taken waits;
// while any waits, a search that has had its share of time, or whose
// client reads nothing of its stream, stops and answers with its likeliest
// so far, "complete": false and a "reason" naming why.
//
// Each connection carries one request. The network side (HttpServer) runs
// on the thread that calls listen(); searches run on threads of their own,
// and post their ends to it.
#ifndef QB_SERVER_WEB_SERVER_H_
#define QB_SERVER_WEB_SERVER_H_

#include <cstddef>
#include <memory>
#include <string>

#include "server/solve_service.h"

namespace qb {

class WebServer {
 public:
  // REQUIRES: service outlives the server.
  explicit WebServer(SolveService& service);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds the address, and sets *bound to the port bound; port 0 takes a
  // free port. On failure says why in the line to print (HttpServer::bind).
  [[nodiscard]] Status bind(const std::string& host, int port, int* bound);

  // Stops the server at SIGINT or SIGTERM, taken on its own thread while
  // it listens. REQUIRES: before listen().
  void stopOnSignals();

  // Serves until stop(). REQUIRES: bound.
  void listen();

  // Errors that ended a connection so far (each ended only its own), and
  // what the last of them was.
  [[nodiscard]] size_t failures() const;
  [[nodiscard]] std::string lastFailure() const;

  // Cancels every search, stops taking connections, and lets listen()
  // return once the requests in hand are answered. Safe from any thread and
  // more than once; a stop before listen() has begun must be repeated after.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qb

#endif  // QB_SERVER_WEB_SERVER_H_
