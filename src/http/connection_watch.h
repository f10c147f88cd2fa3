// Whether the client of a request has gone, for a request that works a long
// while before it answers.
//
// A client that has only shut its sending side (as `nc -N` does once the
// request is sent) still waits for the answer; one that has closed its
// socket has gone. The two look alike until the server sends something: a
// closed socket answers with a reset. So once the client's side is shut,
// the watch sends an interim "100 Continue", which every HTTP/1.1 client
// passes over before the answer, and the next look sees the reset if there
// was one. An HTTP/1.0 client has no interim responses: it is not probed.
#ifndef QB_HTTP_CONNECTION_WATCH_H_
#define QB_HTTP_CONNECTION_WATCH_H_

namespace qb {

class ConnectionWatch {
 public:
  // REQUIRES: `socket` stays open while the watch is used, and nothing else
  // writes to it meanwhile.
  ConnectionWatch(int socket, bool probe) : socket_(socket), probed_(!probe) {}

  // Whether the client has closed its socket, or the connection failed.
  // Never blocks.
  [[nodiscard]] bool clientGone();

 private:
  int socket_;
  bool probed_ = false;
};

}  // namespace qb

#endif  // QB_HTTP_CONNECTION_WATCH_H_
