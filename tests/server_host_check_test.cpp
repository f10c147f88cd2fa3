// The names a request may give for the server: the DNS-rebinding guard.
#include <gtest/gtest.h>

#include "http/host_check.h"

namespace qb {
namespace {

TEST(HostCheck, HostHeaders) {
  const struct {
    const char* bound;
    const char* host;
    const char* local;  // the address the request came in on
    bool allowed;
  } cases[] = {
      {"127.0.0.1", "localhost", "127.0.0.1", true},
      {"127.0.0.1", "LocalHost:8080", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.1:8080", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.1:8081", "127.0.0.1", false},  // another port
      {"127.0.0.1", "127.0.0.1:", "127.0.0.1", false},
      {"127.0.0.1", "evil.example", "127.0.0.1", false},
      {"127.0.0.1", "evil.example:8080", "127.0.0.1", false},
      {"127.0.0.1", "localhost.evil.example", "127.0.0.1", false},
      {"127.0.0.1", "127.0.0.1.evil.example:8080", "127.0.0.1", false},
      {"127.0.0.1", "", "127.0.0.1", false},
      {"127.0.0.1", ":8080", "127.0.0.1", false},
      // The bound address is a name too.
      {"192.168.1.5", "192.168.1.5:8080", "192.168.1.5", true},
      {"192.168.1.5", "192.168.1.6:8080", "192.168.1.5", false},
      {"::1", "[::1]:8080", "::1", true},
      {"::1", "[::1]", "::1", true},
      {"::1", "::1", "::1", false},  // IPv6 without brackets is no host name
      {"::1", "[::1", "::1", false},
      {"[::1]", "[::1]:8080", "::1", true},
      // Bound to every address: the one the request came in on stands for it.
      {"0.0.0.0", "192.168.1.5:8080", "192.168.1.5", true},
      {"0.0.0.0", "192.168.1.5:8080", "10.0.0.2", false},
      {"0.0.0.0", "0.0.0.0:8080", "10.0.0.2", false},
      {"0.0.0.0", "evil.example:8080", "10.0.0.2", false},
      {"::", "[fe80::1]:8080", "fe80::1", true},
  };
  for (const auto& c : cases) {
    const HostCheck check(c.bound, 8080);
    EXPECT_EQ(check.allowsHost(c.host, c.local), c.allowed)
        << "bound " << c.bound << ", Host " << c.host << ", from " << c.local;
  }
}

TEST(HostCheck, Origins) {
  const HostCheck check("127.0.0.1", 8080);
  EXPECT_TRUE(check.allowsOrigin("http://127.0.0.1:8080", "127.0.0.1"));
  EXPECT_TRUE(check.allowsOrigin("http://localhost:8080", "127.0.0.1"));
  for (const char* origin :
       {"http://evil.example", "http://evil.example:8080", "null", "https://127.0.0.1:8080",
        "http://127.0.0.1:8080/x", "http://", "file://", "http://127.0.0.1:9090",
        // An origin names its port; only port 80 goes without.
        "http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    EXPECT_FALSE(check.allowsOrigin(origin, "127.0.0.1")) << origin;
  }
  const HostCheck onPort80("127.0.0.1", 80);
  EXPECT_TRUE(onPort80.allowsOrigin("http://localhost", "127.0.0.1"));
  EXPECT_TRUE(onPort80.allowsOrigin("http://127.0.0.1:80", "127.0.0.1"));
}

}  // namespace
}  // namespace qb
