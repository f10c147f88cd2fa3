// Which names a request may give for this server. A page of another site
// can point its own name at this machine (DNS rebinding) and then reach the
// server as if it were that site; its requests still carry that name in
// their Host header, and are turned away. A page of another site that posts
// to this server directly names itself in the Origin header, and is turned
// away too.
//
// Allowed: localhost, 127.0.0.1 and the address the server was asked to
// bind, each with or without the server's port. When that address is a
// wildcard (0.0.0.0, ::), the address a request came in on stands for it:
// that is the name a user elsewhere on the network types.
#ifndef QB_HTTP_HOST_CHECK_H_
#define QB_HTTP_HOST_CHECK_H_

#include <string>
#include <string_view>

namespace qb {

class HostCheck {
 public:
  HostCheck(std::string boundHost, int port);

  // `host` is the Host header ("name", "name:port", "[v6]" or "[v6]:port");
  // `localAddress` the numeric address the request came in on.
  [[nodiscard]] bool allowsHost(std::string_view host, std::string_view localAddress) const;

  // `origin` is an Origin header ("http://name:port"), which must name the
  // server's port (left out only when it is 80); a request without one is
  // not checked for it.
  [[nodiscard]] bool allowsOrigin(std::string_view origin, std::string_view localAddress) const;

 private:
  [[nodiscard]] bool allowsName(std::string_view name, std::string_view localAddress) const;

  std::string boundHost_;
  std::string port_;
  bool wildcard_;
};

}  // namespace qb

#endif  // QB_HTTP_HOST_CHECK_H_
