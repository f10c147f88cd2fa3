#include "http/connection_watch.h"

#include <poll.h>
#include <sys/socket.h>

#include <string_view>

namespace qb {

bool ConnectionWatch::clientGone() {
  pollfd p{socket_, POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  if ((p.revents & POLLRDHUP) != 0 && !probed_) {
    probed_ = true;
    constexpr std::string_view kProbe = "HTTP/1.1 100 Continue\r\n\r\n";
    return send(socket_, kProbe.data(), kProbe.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0;
  }
  return false;
}

}  // namespace qb
