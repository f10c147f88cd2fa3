// Whether the client of a request has hung up, for a handler that works a
// long while before it answers.
//
// cpp-httplib gives a handler no access to its connection, so the watch
// finds the connection's socket among the process's open files by its two
// addresses (one TCP connection has that pair), and asks the kernel whether
// the other side has closed. The socket stays open while the handler runs:
// the library closes it only after the handler has returned.
//
// Linux only (/proc/self/fd, POLLRDHUP). Where the socket cannot be found,
// the watch never reports the client gone, and the search runs to its time
// limit.
#ifndef QB_SERVER_CONNECTION_WATCH_H_
#define QB_SERVER_CONNECTION_WATCH_H_

#include <string>

namespace qb {

class ConnectionWatch {
 public:
  // The addresses are numeric, as the library gives them.
  ConnectionWatch(const std::string& localAddress, int localPort, const std::string& remoteAddress,
                  int remotePort);

  // Whether the client has closed its side of the connection, or the
  // connection failed. Never blocks.
  [[nodiscard]] bool clientGone() const;

  [[nodiscard]] bool found() const { return socket_ >= 0; }

 private:
  int socket_ = -1;
};

}  // namespace qb

#endif  // QB_SERVER_CONNECTION_WATCH_H_
