#include "server/web_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <array>
#include <optional>
#include <string_view>

#include "request/encryption.h"
#include "request/solve_json.h"
#include "server/connection_watch.h"
#include "server/host_check.h"
#include "server/page.h"
#include "server/requests.h"

namespace qb {

namespace {

using httplib::Request;
using httplib::Response;

constexpr std::string_view kJson = "application/json";
// How long a stream may go without a word to its client: progress is
// reported at least as often, and only a write tells that the client has
// gone.
constexpr std::chrono::milliseconds kStreamTick{250};
// The most of a body over the limit that is read and dropped.
constexpr size_t kMaxDrainBytes = 16 * kMaxBodyBytes;
// How often a plain solve looks whether its client is still there.
constexpr std::chrono::milliseconds kWatchTick{100};

bool listed(std::string_view methods, std::string_view method) {
  for (size_t start = 0; start < methods.size();) {
    const size_t end = std::min(methods.find(", ", start), methods.size());
    if (methods.substr(start, end - start) == method) return true;
    start = end + 2;
  }
  return false;
}

void answerJson(Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.set_content(jsonLine(body) + "\n", std::string(kJson));
}

void answerError(Response& res, int status, const std::string& message) {
  answerJson(res, status, {{"error", message}});
}

// For refusals the library makes itself, which come without a body.
std::string reasonFor(int status) {
  switch (status) {
    case 400:
      return "the request could not be read";
    case 413:
      return "the request body is over " + std::to_string(kMaxBodyBytes / 1024) + " KB";
    case 414:
      return "the request's address is too long";
    default:
      return "HTTP status " + std::to_string(status);
  }
}

std::string serverSentEvent(std::string_view name, const nlohmann::ordered_json& data) {
  return "event: " + std::string(name) + "\ndata: " + jsonLine(data) + "\n\n";
}

// The page may only talk to this server, and may not be framed.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

}  // namespace

struct WebServer::Impl {
  explicit Impl(SolveService& s) : service(s) {}

  using Handle = void (Impl::*)(const Request&, Response&, const std::string& body);
  struct Route {
    std::string_view path;
    std::string_view methods;  // as the Allow header lists them
    Handle handle;
  };
  static const std::array<Route, 4> kRoutes;

  void setUp();
  void dispatch(const Request& req, Response& res, const std::string& body);
  void page(const Request& req, Response& res, const std::string& body);
  void solve(const Request& req, Response& res, const std::string& body);
  void solveStream(const Request& req, Response& res, const std::string& body);
  void encrypt(const Request& req, Response& res, const std::string& body);
  // Starts a search for the body, taking snapshots for a stream; false
  // after answering with a refusal.
  bool startSearch(const std::string& body, Response& res, bool stream,
                   std::unique_ptr<SearchJob>* job);

  SolveService& service;
  httplib::Server server;
  std::optional<HostCheck> hosts;  // once bound
};

const std::array<WebServer::Impl::Route, 4> WebServer::Impl::kRoutes = {{
    {"/", "GET, HEAD", &Impl::page},
    {"/api/solve", "POST", &Impl::solve},
    {"/api/solve/stream", "POST", &Impl::solveStream},
    {"/api/encrypt", "POST", &Impl::encrypt},
}};

void WebServer::Impl::setUp() {
  server.set_keep_alive_max_count(1);
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_error_handler([](const Request&, Response& res) {
    if (res.body.empty()) answerError(res, res.status, reasonFor(res.status));
  });
  server.set_exception_handler([](const Request&, Response& res, std::exception_ptr e) {
    std::string what = "unknown";
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      what = "not enough memory";
    } catch (const std::exception& x) {
      what = x.what();
    } catch (...) {
    }
    answerError(res, 500, "internal error: " + what);
  });
  server.set_post_routing_handler([](const Request&, Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
  });
  // Every request is routed here, after its body is read: a refusal given
  // before would leave the body unread, and the connection might then be
  // reset before the client reads the answer.
  const auto withoutBody = [this](const Request& req, Response& res) { dispatch(req, res, ""); };
  const auto withBody = [this](const Request& req, Response& res,
                               const httplib::ContentReader& reader) {
    // The library holds only a stated length to the limit; a chunked or
    // compressed body is held to it here, as it comes. Past the limit the
    // rest is read and dropped, up to a point, so that the client is not cut
    // off before it reads the answer.
    std::string body;
    size_t seen = 0;
    const bool read = reader([&](const char* data, size_t size) {
      seen += size;
      if (seen <= kMaxBodyBytes) body.append(data, size);
      return seen <= kMaxDrainBytes;
    });
    const bool tooLarge = seen > kMaxBodyBytes;
    if (tooLarge || res.status == 413) {
      answerError(res, 413, reasonFor(413));
    } else if (!read) {
      answerError(res, 400, "the request body could not be read");
    } else {
      dispatch(req, res, body);
    }
  };
  const std::string any = ".*";
  server.Get(any, withoutBody);  // and HEAD
  server.Options(any, withoutBody);
  server.Post(any, withBody);
  server.Put(any, withBody);
  server.Patch(any, withBody);
  server.Delete(any, withBody);
}

// Checks who the request is for, and whether its path and method exist.
void WebServer::Impl::dispatch(const Request& req, Response& res, const std::string& body) {
  if (!hosts->allowsHost(req.get_header_value("Host"), req.local_addr)) {
    answerError(res, 403, "this server answers only to localhost, 127.0.0.1 and its own address");
    return;
  }
  if (req.has_header("Origin") &&
      !hosts->allowsOrigin(req.get_header_value("Origin"), req.local_addr)) {
    answerError(res, 403, "requests from other sites are not taken");
    return;
  }
  for (const Route& route : kRoutes) {
    if (req.path != route.path) continue;
    if (!listed(route.methods, req.method)) {
      res.set_header("Allow", std::string(route.methods));
      answerError(res, 405,
                  req.path + " takes " + std::string(route.methods) + ", not " + req.method);
      return;
    }
    (this->*route.handle)(req, res, body);
    return;
  }
  answerError(res, 404, "no such page: " + req.path);
}

void WebServer::Impl::page(const Request&, Response& res, const std::string&) {
  const std::string_view html = pageHtml();
  res.set_content(html.data(), html.size(), "text/html; charset=utf-8");
  res.set_header("Content-Security-Policy", kPagePolicy);
  res.set_header("Referrer-Policy", "no-referrer");
}

bool WebServer::Impl::startSearch(const std::string& body, Response& res, bool stream,
                                  std::unique_ptr<SearchJob>* job) {
  Checked<SolveRequest> checked = parseSolveRequest(body);
  if (!checked.request) {
    answerError(res, 400, checked.error);
    return false;
  }
  SolveService::Started started = service.start(std::move(*checked.request),
                                                stream ? std::optional(kStreamTick) : std::nullopt);
  if (!started.job) {
    if (started.status == 503) res.set_header("Retry-After", "5");
    answerError(res, started.status, started.error);
    return false;
  }
  *job = std::move(started.job);
  return true;
}

void WebServer::Impl::solve(const Request& req, Response& res, const std::string& body) {
  std::unique_ptr<SearchJob> job;
  if (!startSearch(body, res, false, &job)) return;
  const ConnectionWatch watch(req.local_addr, req.local_port, req.remote_addr, req.remote_port);
  while (!job->wait(UINT64_MAX, kWatchTick)) {
    if (watch.clientGone()) job->cancel();
  }
  if (!job->error().empty()) {
    answerError(res, 500, job->error());
    return;
  }
  answerJson(res, 200, solveJson(job->cryptogram(), job->result()));
}

void WebServer::Impl::solveStream(const Request&, Response& res, const std::string& body) {
  std::unique_ptr<SearchJob> started;
  if (!startSearch(body, res, true, &started)) return;
  // The provider outlives this handler, and the library copies it.
  std::shared_ptr<SearchJob> job = std::move(started);
  auto seen = std::make_shared<uint64_t>(0);  // the last snapshot sent
  res.set_chunked_content_provider(
      "text/event-stream", [job, seen](size_t /*offset*/, httplib::DataSink& sink) {
        // A new snapshot is sent at once; the time goes out at every tick.
        const bool ended = job->wait(*seen, kStreamTick);
        std::string event;
        if (ended) {
          event = job->error().empty()
                      ? serverSentEvent("result", solveJson(job->cryptogram(), job->result()))
                      : serverSentEvent("error", {{"error", job->error()}});
        } else {
          const SearchJob::Snapshot s = job->snapshot();
          *seen = s.number;
          event = serverSentEvent("progress", solveJson(job->cryptogram(), s.sofar));
        }
        if (!sink.write(event.data(), event.size())) {
          job->cancel();
          return false;
        }
        if (ended) sink.done();
        return true;
      });
}

void WebServer::Impl::encrypt(const Request&, Response& res, const std::string& body) {
  const Checked<EncryptRequest> checked = parseEncryptRequest(body);
  if (!checked.request) {
    answerError(res, 400, checked.error);
    return;
  }
  const EncryptRequest& request = *checked.request;
  const Encryption made = encryptText(request.text, request.seed);
  answerJson(res, 200, encryptJson(request.text, made.cryptogram, made.key));
}

WebServer::WebServer(SolveService& service) : impl_(std::make_unique<Impl>(service)) {
  impl_->setUp();
}

WebServer::~WebServer() = default;

int WebServer::bind(const std::string& host, int port) {
  // The library's own options would let a second server take the same port
  // (SO_REUSEPORT), and share its connections; only a quick restart after a
  // stop is wanted.
  int listening = -1;
  impl_->server.set_socket_options([&listening](int socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = socket;
  });
  const int bound = port == 0 ? impl_->server.bind_to_any_port(host)
                              : (impl_->server.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return -1;
  // The library listens with a backlog of 5: a burst of connections on a
  // busy machine would overflow it, and some would be reset unanswered.
  ::listen(listening, SOMAXCONN);
  impl_->hosts.emplace(host, bound);
  return bound;
}

bool WebServer::listen() { return impl_->server.listen_after_bind(); }

void WebServer::stop() {
  impl_->service.stopAll();
  impl_->server.stop();
}

}  // namespace qb
