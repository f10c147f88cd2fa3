#include "server/connection_watch.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <system_error>

namespace qb {

namespace {

using Namer = int (*)(int, sockaddr*, socklen_t*);

// Whether the socket's address on one side (getsockname or getpeername) is
// the one given.
bool endIs(int fd, Namer name, const std::string& address, int port) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (name(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
  if (storage.ss_family != AF_INET && storage.ss_family != AF_INET6) return false;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return false;
  }
  return address == host && std::to_string(port) == service;
}

}  // namespace

ConnectionWatch::ConnectionWatch(const std::string& localAddress, int localPort,
                                 const std::string& remoteAddress, int remotePort) {
  std::error_code error;
  std::filesystem::directory_iterator it("/proc/self/fd", error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    if (endIs(fd, getsockname, localAddress, localPort) &&
        endIs(fd, getpeername, remoteAddress, remotePort)) {
      socket_ = fd;
      return;
    }
  }
}

bool ConnectionWatch::clientGone() const {
  if (socket_ < 0) return false;
  pollfd p{socket_, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace qb
