#include "server/web_server.h"

#include <httplib.h>

#include <array>
#include <optional>
#include <random>
#include <string_view>

#include "cli/solve_json.h"
#include "server/connection_watch.h"
#include "server/host_check.h"
#include "server/page.h"
#include "server/requests.h"
#include "solver/encipher.h"

namespace qb {

namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

constexpr std::string_view kJson = "application/json";
// How long a search may go without a word to its stream: the stream learns
// that its client has gone only when it writes.
constexpr std::chrono::milliseconds kStreamTick{250};
// How often a plain solve looks whether its client is still there.
constexpr std::chrono::milliseconds kWatchTick{100};

struct Route {
  std::string_view path;
  std::string_view methods;  // as the Allow header lists them
};
constexpr std::array kRoutes = {
    Route{"/", "GET, HEAD"},
    Route{"/api/solve", "POST"},
    Route{"/api/solve/stream", "POST"},
    Route{"/api/encrypt", "POST"},
};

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

  void setUp();
  HandlerResponse screen(const Request& req, Response& res) const;
  void solve(const Request& req, Response& res);
  void solveStream(const Request& req, Response& res);
  void encrypt(const Request& req, Response& res) const;
  // Starts a search for the request's body; false after answering with a
  // refusal.
  bool startSearch(const Request& req, Response& res, std::unique_ptr<SearchJob>* job);

  SolveService& service;
  httplib::Server server;
  std::optional<HostCheck> hosts;  // once bound
};

void WebServer::Impl::setUp() {
  server.set_keep_alive_max_count(1);
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_pre_routing_handler(
      [this](const Request& req, Response& res) { return screen(req, res); });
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
  server.Get("/", [](const Request&, Response& res) {
    const std::string_view page = pageHtml();
    res.set_content(page.data(), page.size(), "text/html; charset=utf-8");
    res.set_header("Content-Security-Policy", kPagePolicy);
    res.set_header("Referrer-Policy", "no-referrer");
  });
  server.Post("/api/solve", [this](const Request& req, Response& res) { solve(req, res); });
  server.Post("/api/solve/stream",
              [this](const Request& req, Response& res) { solveStream(req, res); });
  server.Post("/api/encrypt", [this](const Request& req, Response& res) { encrypt(req, res); });
}

// Everything decided before the body is read: who the request is for, and
// whether its path and method exist.
HandlerResponse WebServer::Impl::screen(const Request& req, Response& res) const {
  if (!hosts->allowsHost(req.get_header_value("Host"), req.local_addr)) {
    answerError(res, 403, "this server answers only to localhost, 127.0.0.1 and its own address");
    return HandlerResponse::Handled;
  }
  if (req.has_header("Origin") &&
      !hosts->allowsOrigin(req.get_header_value("Origin"), req.local_addr)) {
    answerError(res, 403, "requests from other sites are not taken");
    return HandlerResponse::Handled;
  }
  const Route* route = nullptr;
  for (const Route& r : kRoutes) {
    if (req.path == r.path) route = &r;
  }
  if (!route) {
    answerError(res, 404, "no such page: " + req.path);
    return HandlerResponse::Handled;
  }
  if (!listed(route->methods, req.method)) {
    res.set_header("Allow", std::string(route->methods));
    answerError(res, 405,
                req.path + " takes " + std::string(route->methods) + ", not " + req.method);
    return HandlerResponse::Handled;
  }
  // The library reads a chunked body whole, whatever its size; only a
  // declared length is held to the limit.
  if (req.has_header("Transfer-Encoding")) {
    answerError(res, 411, "send the body with a Content-Length");
    return HandlerResponse::Handled;
  }
  return HandlerResponse::Unhandled;
}

bool WebServer::Impl::startSearch(const Request& req, Response& res,
                                  std::unique_ptr<SearchJob>* job) {
  Checked<SolveRequest> checked = parseSolveRequest(req.body);
  if (!checked.request) {
    answerError(res, 400, checked.error);
    return false;
  }
  SolveService::Started started = service.start(std::move(*checked.request));
  if (!started.job) {
    if (started.status == 503) res.set_header("Retry-After", "5");
    answerError(res, started.status, started.error);
    return false;
  }
  *job = std::move(started.job);
  return true;
}

void WebServer::Impl::solve(const Request& req, Response& res) {
  std::unique_ptr<SearchJob> job;
  if (!startSearch(req, res, &job)) return;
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

void WebServer::Impl::solveStream(const Request& req, Response& res) {
  std::unique_ptr<SearchJob> started;
  if (!startSearch(req, res, &started)) return;
  // The provider outlives this handler, and the library copies it.
  std::shared_ptr<SearchJob> job = std::move(started);
  auto sent = std::make_shared<uint64_t>(0);  // the last snapshot sent
  res.set_chunked_content_provider(
      "text/event-stream", [job, sent](size_t /*offset*/, httplib::DataSink& sink) {
        const bool ended = job->wait(*sent, kStreamTick);
        std::string event;
        if (ended) {
          event = job->error().empty()
                      ? serverSentEvent("result", solveJson(job->cryptogram(), job->result()))
                      : serverSentEvent("error", {{"error", job->error()}});
        } else if (const SearchJob::Snapshot s = job->snapshot(); s.number > *sent) {
          *sent = s.number;
          event = serverSentEvent("progress", solveJson(job->cryptogram(), s.sofar));
        } else {
          event = ": searching\n\n";  // a comment, to learn whether the client is still there
        }
        if (!sink.write(event.data(), event.size())) {
          job->cancel();
          return false;
        }
        if (ended) sink.done();
        return true;
      });
}

void WebServer::Impl::encrypt(const Request& req, Response& res) const {
  const Checked<EncryptRequest> checked = parseEncryptRequest(req.body);
  if (!checked.request) {
    answerError(res, 400, checked.error);
    return;
  }
  const EncryptRequest& request = *checked.request;
  std::mt19937_64 random(request.seed ? *request.seed : std::random_device{}());
  const std::array<char, 26> cipherOf = randomCipherKey(random);
  // The key as solving gives it back: the plain letter of each cipher letter.
  std::string key(26, '*');
  for (size_t plain = 0; plain < cipherOf.size(); ++plain) {
    key[static_cast<size_t>(cipherOf[plain] - 'A')] = static_cast<char>('A' + plain);
  }
  answerJson(res, 200, encryptJson(request.text, encipher(request.text, cipherOf), key));
}

WebServer::WebServer(SolveService& service) : impl_(std::make_unique<Impl>(service)) {
  impl_->setUp();
}

WebServer::~WebServer() = default;

int WebServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? impl_->server.bind_to_any_port(host)
                              : (impl_->server.bind_to_port(host, port) ? port : -1);
  if (bound > 0) impl_->hosts.emplace(host, bound);
  return bound > 0 ? bound : -1;
}

bool WebServer::listen() { return impl_->server.listen_after_bind(); }

void WebServer::stop() {
  impl_->service.stopAll();
  impl_->server.stop();
}

}  // namespace qb
