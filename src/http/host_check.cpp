#include "http/host_check.h"

#include <algorithm>
#include <cctype>

namespace qb {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// An IPv6 address as a URL writes it: in brackets.
std::string_view unbracketed(std::string_view name) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name.remove_prefix(1);
    name.remove_suffix(1);
  }
  return name;
}

}  // namespace

HostCheck::HostCheck(std::string boundHost, int port)
    : boundHost_(unbracketed(boundHost)),
      port_(std::to_string(port)),
      wildcard_(boundHost_ == "0.0.0.0" || boundHost_ == "::" || boundHost_.empty()) {}

bool HostCheck::allowsName(std::string_view name, std::string_view localAddress) const {
  name = unbracketed(name);
  if (name.empty()) return false;
  if (sameIgnoringCase(name, "localhost") || name == "127.0.0.1") return true;
  if (wildcard_) return !localAddress.empty() && sameIgnoringCase(name, localAddress);
  return sameIgnoringCase(name, boundHost_);
}

bool HostCheck::allowsHost(std::string_view host, std::string_view localAddress) const {
  // "[v6]:port", "name:port": the port follows the address's brackets, or
  // the one colon of a name.
  std::string_view name = host;
  std::string_view rest;
  if (host.starts_with('[')) {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(0, close + 1);
    rest = host.substr(close + 1);
  } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    rest = host.substr(colon);
  }
  if (!rest.empty() && rest != ":" + port_) return false;
  return allowsName(name, localAddress);
}

bool HostCheck::allowsOrigin(std::string_view origin, std::string_view localAddress) const {
  constexpr std::string_view kScheme = "http://";
  if (!origin.starts_with(kScheme)) return false;  // "null", https://..., other schemes
  origin.remove_prefix(kScheme.size());
  if (origin.empty() || origin.find('/') != std::string_view::npos) return false;
  // An origin is scheme, host and port: a page on another port of this
  // machine is another site. A browser leaves out only port 80.
  const size_t colon = origin.rfind(':');
  const bool hasPort =
      colon != std::string_view::npos && origin.find(']', colon) == std::string_view::npos;
  if (!hasPort && port_ != "80") return false;
  return allowsHost(origin, localAddress);
}

}  // namespace qb
