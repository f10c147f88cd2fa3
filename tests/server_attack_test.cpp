// End-to-end: the real program's `serve`, asked over raw sockets on the
// loopback address as a hostile or careless client on the same machine
// would ask it. Every loop is bounded in count and in time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/http_limits.h"
#include "tests/process.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kFail = "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.";
const std::string kFailPlain = "THE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY.";
// The bound of every wait for the server: a sanitized build is slow, and no
// test depends on how fast anything is.
constexpr int kWaitMillis = 120000;
constexpr int kSlowClients = 50;

// `quillenbrooke serve --port 0`, running until the test ends.
class Server {
 public:
  Server() : child_(QB_PROGRAM_PATH, folder_.path().string(), {"serve", "--port", "0"}) {
    std::signal(SIGPIPE, SIG_IGN);
    if (!child_.readUntil("/\n", kWaitMillis)) {
      throw std::runtime_error("the server did not start: " + child_.output());
    }
    const std::string& out = child_.output();
    port_ = std::stoi(out.substr(out.rfind(':') + 1));
  }
  [[nodiscard]] int port() const { return port_; }
  Child& child() { return child_; }

  // The server's resident memory, in KB.
  [[nodiscard]] long residentKb() const {
    std::ifstream status("/proc/" + std::to_string(child_.pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
  }

 private:
  TempFolder folder_;
  Child child_;
  int port_ = 0;
};

// A TCP connection to the server; every read and write gives up after a
// while.
class Socket {
 public:
  explicit Socket(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    if (fd_ < 0) throw std::runtime_error("no socket");
    const timeval limit{kWaitMillis / 1000, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      throw std::runtime_error("cannot connect");
    }
  }
  ~Socket() { close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }
  void shutdownWrite() { shutdown(fd_, SHUT_WR); }

  // Whether something (bytes or the end) can be read within `millis`.
  bool readable(int millis) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, millis) > 0;
  }
  // Everything the server sends until it closes.
  std::string readAll() {
    std::string all;
    char buffer[65536];
    for (;;) {
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return all;
      all.append(buffer, static_cast<size_t>(got));
    }
  }
  // Whether the server closes the connection within `millis`; what it sent
  // before is passed over.
  bool closedByServer(int millis) {
    const auto end = Clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (!readable(static_cast<int>(std::max<int64_t>(0, left.count())))) return false;
      char buffer[4096];
      if (recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return true;
    }
  }

 private:
  int fd_;
};

// A response taken apart; interim (1xx) responses before it are passed
// over, as clients do.
struct Response {
  int status = 0;
  std::string head;  // the status line and the headers
  std::string body;
  size_t size = 0;  // bytes in all
};

Response parse(const std::string& raw) {
  Response r;
  r.size = raw.size();
  size_t start = 0;
  for (;;) {
    const size_t end = raw.find("\r\n\r\n", start);
    if (end == std::string::npos || raw.compare(start, 9, "HTTP/1.1 ") != 0) return r;
    r.status = std::stoi(raw.substr(start + 9, 3));
    r.head = raw.substr(start, end - start);
    r.body = raw.substr(end + 4);
    if (r.status >= 200) return r;
    start = end + 4;
  }
}

// A request with the Host header the server answers to and the body's
// length.
std::string request(int port, const std::string& method, const std::string& target,
                    const std::string& headers = "", const std::string& body = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
         headers + (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
         "\r\n" + body;
}

Response ask(int port, const std::string& bytes, bool halfClose = false) {
  Socket s(port);
  s.send(bytes);
  if (halfClose) s.shutdownWrite();
  return parse(s.readAll());
}

TEST(ServerAttack, EachRequestGetsItsStatus) {
  Server server;
  const int port = server.port();
  const std::string json = "Content-Type: application/json\r\n";
  const std::string form =
      "--b\r\nContent-Disposition: form-data; name=\"cryptogram\"\r\n\r\nABC\r\n--b--\r\n";
  const std::string formType = "Content-Type: multipart/form-data; boundary=b\r\n";
  std::string ranges = "Range: bytes=0-0";
  for (int i = 1; i < 1000; ++i) {
    const std::string at = std::to_string(i);
    ranges.append(",").append(at).append("-").append(at);
  }
  struct Case {
    std::string name;
    std::string request;
    bool halfClose;
    int status;
    std::string inBody;     // a part of the body
    std::string inHead;     // a part of the status line and headers
    std::string notInHead;  // a header that must not be there
  };
  const Case cases[] = {
      {"a number no double holds",
       request(port, "POST", "/api/solve", json, R"({"cryptogram":"ABC","top":1e400})"), false, 400,
       R"(\"top\": number overflow)", "", ""},
      {"a form", request(port, "POST", "/api/solve", formType, form), false, 415,
       "not multipart/form-data", "", ""},
      {"a form from another site",
       request(port, "POST", "/api/solve", formType + "Origin: http://evil.example\r\n", form),
       false, 403, "other sites", "", ""},
      {"a compressed body",
       request(port, "POST", "/api/encrypt", json + "Content-Encoding: gzip\r\n", "xxxx"), false,
       415, "uncompressed", "", ""},
      {"a solve, then a half-close",
       request(port, "POST", "/api/solve", json, "{\"cryptogram\": \"" + kFail + "\"}"), true, 200,
       kFailPlain, "", ""},
      {"an origin without the port",
       request(port, "POST", "/api/encrypt", json + "Origin: http://localhost\r\n",
               R"({"text": "abc"})"),
       false, 403, "other sites", "", ""},
      {"an origin with another port",
       request(port, "POST", "/api/encrypt", json + "Origin: http://127.0.0.1:1\r\n",
               R"({"text": "abc"})"),
       false, 403, "other sites", "", ""},
      {"a range on the API",
       request(port, "POST", "/api/encrypt", json + "Range: bytes=0-5\r\n",
               R"({"text": "abc", "seed": 1})"),
       false, 200, "\"cryptogram\"", "", "Content-Range"},
      {"a thousand ranges on the page", request(port, "GET", "/", ranges + "\r\n"), false, 200,
       "<title>Quillenbrooke", "", "Content-Range"},
      {"TRACE", request(port, "TRACE", "/"), false, 405, "takes GET, HEAD", "Allow: GET, HEAD", ""},
      {"CONNECT", request(port, "CONNECT", "127.0.0.1:443"), false, 405, "not CONNECT",
       "Allow: ", ""},
      {"headers over the limit",
       request(port, "GET", "/", "X-Padding: " + std::string(kMaxHeaderBytes, 'a') + "\r\n"), false,
       431, "headers are over 16 KB", "", ""},
      {"a request line without a version", "GET /\r\n\r\n", false, 400, "could not be read", "",
       ""},
      {"a malformed chunked body",
       request(port, "POST", "/api/encrypt", json + "Transfer-Encoding: chunked\r\n") + "zz\r\n",
       false, 400, "could not be read", "", ""},
  };
  for (const Case& c : cases) {
    const Response r = ask(port, c.request, c.halfClose);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.head << "\n" << r.body;
    EXPECT_NE(r.body.find(c.inBody), std::string::npos) << c.name << ": " << r.body;
    EXPECT_NE(r.head.find(c.inHead), std::string::npos) << c.name << ": " << r.head;
    if (!c.notInHead.empty()) {
      EXPECT_EQ(r.head.find(c.notInHead), std::string::npos) << c.name << ": " << r.head;
    }
    EXPECT_LT(r.size, 1024u * 1024) << c.name;
  }
}

// Connections that have sent part of their headers.
std::vector<std::unique_ptr<Socket>> slowClients(int port, size_t count) {
  std::vector<std::unique_ptr<Socket>> clients;
  for (size_t i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<Socket>(port));
    clients.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  return clients;
}

// A page and a solve, as a user's browser would ask them.
void expectServed(int port) {
  const Response page = ask(port, request(port, "GET", "/"));
  EXPECT_EQ(page.status, 200);
  const Response solved =
      ask(port, request(port, "POST", "/api/solve", "Content-Type: application/json\r\n",
                        "{\"cryptogram\": \"" + kFail + "\", \"top\": 1}"));
  EXPECT_EQ(solved.status, 200) << solved.body;
  EXPECT_NE(solved.body.find(kFailPlain), std::string::npos) << solved.body;
}

TEST(ServerAttack, TricklingClientsStarveNoOneAndAreCutOffAtTheHeaderDeadline) {
  Server server;
  auto clients = slowClients(server.port(), kSlowClients);
  expectServed(server.port());
  // A byte now and then does not keep a connection open past the deadline
  // for its headers.
  const auto giveUp = Clock::now() + 6 * kHeaderDeadline;
  std::vector<bool> closed(clients.size(), false);
  size_t open = clients.size();
  while (open > 0 && Clock::now() < giveUp) {
    for (size_t i = 0; i < clients.size(); ++i) {
      if (closed[i]) continue;
      if (!clients[i]->send("x") || clients[i]->closedByServer(0)) {
        closed[i] = true;
        --open;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(open, 0u);
  expectServed(server.port());
}

TEST(ServerAttack, HugeHeadersAreRefusedEarlyAndMemoryStaysFlat) {
  Server server;
  expectServed(server.port());
  const long before = server.residentKb();
  constexpr size_t kHuge = 20 * 1024 * 1024;
  const std::string piece(64 * 1024, 'a');
  for (int i = 0; i < 4; ++i) {
    Socket s(server.port());
    s.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Huge: ");
    size_t sent = 0;
    while (sent < kHuge && !s.readable(0) && s.send(piece)) sent += piece.size();
    EXPECT_LT(sent, kHuge) << "never refused";
    const Response r = parse(s.readAll());
    EXPECT_EQ(r.status, 431) << r.head;
  }
  const long after = server.residentKb();
  std::cerr << "resident memory: " << before << " KB before, " << after << " KB after\n";
  EXPECT_LT(after - before, 16 * 1024);
  expectServed(server.port());
}

TEST(ServerAttack, TheOldestIdleConnectionsMakeRoomForNewOnes) {
  Server server;
  constexpr size_t kOver = 10;
  auto clients = slowClients(server.port(), kMaxConnections + kOver);
  // Each connection over the bound closed the oldest waiting one, and so
  // did the page's; the page's own was closed once answered, which left
  // room for the solve's.
  expectServed(server.port());
  for (size_t i = 0; i < kOver + 1; ++i) {
    EXPECT_TRUE(clients[i]->closedByServer(kWaitMillis)) << i;
  }
  EXPECT_FALSE(clients[kOver + 1]->closedByServer(0));
  EXPECT_FALSE(clients.back()->closedByServer(0));
}

TEST(ServerAttack, SigtermEndsEveryConnectionAndSearchAndExitsZero) {
  Server server;
  auto clients = slowClients(server.port(), kSlowClients);
  // A body that never comes whole, and a long search streamed to a client
  // that reads nothing more once it has begun.
  Socket partBody(server.port());
  partBody.send(request(server.port(), "POST", "/api/encrypt", "Content-Length: 100\r\n") +
                "{\"text\"");
  Socket stream(server.port());
  stream.send(request(server.port(), "POST", "/api/solve/stream",
                      "Content-Type: application/json\r\n",
                      R"({"cryptogram": "QW ER TY UI OP AS DF GH JK ZX", "timeLimit": 120})"));
  ASSERT_TRUE(stream.readable(kWaitMillis));
  const auto signalled = Clock::now();
  server.child().signal(SIGTERM);
  EXPECT_EQ(server.child().wait(kWaitMillis), 0);
  std::cerr
      << "exited "
      << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count()
      << " ms after SIGTERM\n";
  for (auto& c : clients) EXPECT_TRUE(c->closedByServer(kWaitMillis));
  EXPECT_TRUE(partBody.closedByServer(kWaitMillis));
  EXPECT_TRUE(stream.closedByServer(kWaitMillis));
}

}  // namespace
}  // namespace qb::testing
