// End-to-end: the real program's `serve`, asked over raw sockets on the
// loopback address as a hostile or careless client on the same machine
// would ask it. Every loop is bounded in count and in time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/http_limits.h"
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
  // With receiveBuffer, the client's buffer is that small (as the system
  // allows).
  explicit Socket(int port, int receiveBuffer = 0) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    if (fd_ < 0) throw std::runtime_error("no socket");
    if (receiveBuffer > 0) {
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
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
    if (end == std::string::npos || raw.compare(start, 7, "HTTP/1.") != 0) return r;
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
      {"a content type in other case",
       request(port, "POST", "/api/solve", "Content-Type: Multipart/Form-Data; boundary=b\r\n",
               form),
       false, 415, "not multipart/form-data", "", ""},
      {"a form type in the second header",
       request(port, "POST", "/api/solve", json + formType, form), false, 415,
       "not multipart/form-data", "", ""},
      {"identity in other case",
       request(port, "POST", "/api/encrypt", json + "Content-Encoding: Identity\r\n",
               R"({"text": "abc"})"),
       false, 200, "\"cryptogram\"", "", ""},
      {"identity, then gzip in another header",
       request(port, "POST", "/api/encrypt",
               json + "Content-Encoding: identity\r\nContent-Encoding: GZip\r\n", "xxxx"),
       false, 415, "not as gzip", "", ""},
      {"gzip after identity in one header",
       request(port, "POST", "/api/encrypt", json + "Content-Encoding: identity, gzip\r\n", "xxxx"),
       false, 415, "not as gzip", "", ""},
      {"an absolute-form target naming the server",
       "GET http://127.0.0.1:" + std::to_string(port) +
           "/ HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n",
       false, 200, "<title>Quillenbrooke", "", ""},
      {"an absolute-form target without a Host header",
       "POST HTTP://localhost:" + std::to_string(port) + "/api/encrypt HTTP/1.1\r\n" + json +
           "Content-Length: 15\r\n\r\n{\"text\": \"abc\"}",
       false, 200, "\"cryptogram\"", "", ""},
      {"an absolute-form target naming another host",
       "GET http://example.com/ HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n",
       false, 403, "answers only to", "", ""},
      {"an HTTP/1.0 solve, then a half-close",
       "POST /api/solve HTTP/1.0\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n" + json +
           "Content-Length: " + std::to_string(kFail.size() + 18) + "\r\n\r\n{\"cryptogram\": \"" +
           kFail + "\"}",
       true, 200, kFailPlain, "HTTP/1.0 200", ""},
      {"a malformed chunked body",
       request(port, "POST", "/api/encrypt", json + "Transfer-Encoding: chunked\r\n") + "zz\r\n",
       false, 400, "could not be read", "", ""},
  };
  for (const Case& c : cases) {
    Socket s(port);
    s.send(c.request);
    if (c.halfClose) s.shutdownWrite();
    const std::string raw = s.readAll();
    const Response r = parse(raw);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.head << "\n" << r.body;
    // An HTTP/1.0 client is never sent an interim answer, which it would not know.
    if (c.request.find(" HTTP/1.0\r\n") != std::string::npos) {
      EXPECT_TRUE(raw.starts_with("HTTP/1.0 ")) << c.name << ": " << raw;
    }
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

TEST(ServerAttack, NoRequestEndsTheServer) {
  Server server;
  const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string huge(40000, 'a');
  // A chunk extension, and a trailer, each past the read buffer; neither
  // needs a Host header, as they are read before it is looked at.
  for (const std::string& attack : {chunked + "1;" + huge + "\r\nx\r\n0\r\n\r\n",
                                    chunked + "1\r\nx\r\n0\r\nX-T: " + huge + "\r\n\r\n"}) {
    const Response r = ask(server.port(), attack);
    EXPECT_TRUE(r.status == 431 || r.status == 400) << r.head;
    expectServed(server.port());
  }
}

TEST(ServerAttack, AStreamToAnHttp10ClientEndsByClosing) {
  Server server;
  const std::string body = "{\"cryptogram\": \"" + kFail + "\", \"top\": 1}";
  const Response r = ask(server.port(),
                         "POST /api/solve/stream HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                         "Content-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_TRUE(r.head.starts_with("HTTP/1.0 200")) << r.head;
  EXPECT_EQ(r.head.find("Transfer-Encoding"), std::string::npos) << r.head;
  EXPECT_EQ(r.head.find("Content-Length"), std::string::npos) << r.head;
  // The bare events, the result last.
  EXPECT_TRUE(r.body.starts_with("event: ")) << r.body;
  EXPECT_TRUE(r.body.ends_with("}\n\n")) << r.body;
  EXPECT_NE(r.body.rfind("event: result\ndata: "), std::string::npos) << r.body;
  EXPECT_NE(r.body.find(kFailPlain), std::string::npos) << r.body;
}

// A stream solve that would run for two minutes, from a client that reads
// nothing of it; once the server has begun it.
std::unique_ptr<Socket> squatter(int port) {
  auto s = std::make_unique<Socket>(port);
  s->send(request(port, "POST", "/api/solve/stream", "Content-Type: application/json\r\n",
                  R"({"cryptogram": "QW ER TY UI OP AS DF GH JK ZX", "timeLimit": 120})"));
  if (!s->readable(kWaitMillis)) throw std::runtime_error("the stream did not begin");
  return s;
}

TEST(ServerAttack, TwoClientsThatNeverReadHoldNoSolvingFromOthers) {
  Server server;
  auto first = squatter(server.port());
  auto second = squatter(server.port());
  std::vector<int64_t> millis;
  for (int i = 0; i < 10; ++i) {
    const auto began = Clock::now();
    const Response solved =
        ask(server.port(),
            request(server.port(), "POST", "/api/solve", "Content-Type: application/json\r\n",
                    "{\"cryptogram\": \"" + kFail + "\", \"top\": 1}"));
    millis.push_back(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
    EXPECT_EQ(solved.status, 200) << solved.head;
    EXPECT_NE(solved.body.find(kFailPlain), std::string::npos) << solved.body;
  }
  std::sort(millis.begin(), millis.end());
  std::cerr << "solves beside two squatters: median " << millis[millis.size() / 2] << " ms, most "
            << millis.back() << " ms\n";
  // The older one gave way to the first solve, and its stream ended with
  // why; then one slot was free for the others.
  const std::string stream = first->readAll();
  EXPECT_NE(stream.find("\"reason\":\"other searches were waiting"), std::string::npos)
      << stream.substr(stream.size() - std::min<size_t>(stream.size(), 1000));
  EXPECT_TRUE(stream.ends_with("0\r\n\r\n")) << "the stream ends";
}

TEST(ServerAttack, OutOfDescriptorsTheOldestWaitingConnectionMakesRoom) {
  Server server;
  // Served once before, as a server in use has been; a sanitized build's
  // first check of each type takes descriptors of its own.
  expectServed(server.port());
  // As `ulimit -n 128` would have started it.
  const rlimit low{128, 128};
  ASSERT_EQ(prlimit(server.child().pid(), RLIMIT_NOFILE, &low, nullptr), 0);
  auto clients = slowClients(server.port(), 300);
  const auto began = Clock::now();
  const Response page = ask(server.port(), request(server.port(), "GET", "/"));
  std::cerr << "a page past 300 trickling clients under 128 descriptors: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count()
            << " ms\n";
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(clients.front()->closedByServer(kWaitMillis));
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
  auto stream = squatter(server.port());
  // A stream that fills a client's small buffer and stalls, every write
  // of it waiting.
  Socket stalled(server.port(), 1);
  const std::string many =
      R"({"cryptogram": "ABCDE FGHIJ KLMNO PQRST", "top": 100, "timeLimit": 120})";
  stalled.send(request(server.port(), "POST", "/api/solve/stream",
                       "Content-Type: application/json\r\n", many));
  ASSERT_TRUE(stalled.readable(kWaitMillis));
  const auto signalled = Clock::now();
  server.child().signal(SIGTERM);
  EXPECT_EQ(server.child().wait(kWaitMillis), 0);
  std::cerr
      << "exited "
      << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count()
      << " ms after SIGTERM\n";
  for (auto& c : clients) EXPECT_TRUE(c->closedByServer(kWaitMillis));
  EXPECT_TRUE(partBody.closedByServer(kWaitMillis));
  EXPECT_TRUE(stream->closedByServer(kWaitMillis));
  EXPECT_TRUE(stalled.closedByServer(kWaitMillis));
}

}  // namespace
}  // namespace qb::testing
