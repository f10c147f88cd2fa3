#include "server/web_server.h"

#include <array>
#include <boost/beast/http/field.hpp>
#include <optional>
#include <string_view>

#include "request/encryption.h"
#include "request/solve_json.h"
#include "server/connection_watch.h"
#include "server/host_check.h"
#include "server/http_server.h"
#include "server/page.h"
#include "server/requests.h"

namespace qb {

namespace {

namespace http = boost::beast::http;
using Connection = std::shared_ptr<HttpConnection>;

constexpr std::string_view kJson = "application/json";
// How often a stream tells its client the time and the likeliest so far;
// the search takes a snapshot as often. Only a write tells that the client
// has gone.
constexpr std::chrono::milliseconds kStreamTick{250};
// How often a search's connection looks whether the search has ended (and
// whether its client is still there).
constexpr std::chrono::milliseconds kPollTick{20};
constexpr std::chrono::milliseconds kNoWait{0};
// The methods some route takes, for a 405 on a path no route has.
constexpr std::string_view kAnyRoutesMethods = "GET, HEAD, POST";

bool listed(std::string_view methods, std::string_view method) {
  for (size_t start = 0; start < methods.size();) {
    const size_t end = std::min(methods.find(", ", start), methods.size());
    if (methods.substr(start, end - start) == method) return true;
    start = end + 2;
  }
  return false;
}

template <typename Body>
void setCommonHeaders(http::response<Body>& response, std::string_view contentType) {
  response.set(http::field::content_type, contentType);
  response.set("X-Content-Type-Options", "nosniff");
  response.set(http::field::cache_control, "no-store");
}

HttpResponse answerOf(int status, std::string_view contentType, std::string body) {
  HttpResponse response{static_cast<http::status>(status), 11};
  setCommonHeaders(response, contentType);
  response.body() = std::move(body);
  return response;
}

HttpResponse jsonAnswer(int status, const nlohmann::ordered_json& body) {
  return answerOf(status, kJson, jsonLine(body) + "\n");
}

HttpResponse errorAnswer(int status, const std::string& message) {
  return jsonAnswer(status, {{"error", message}});
}

std::string serverSentEvent(std::string_view name, const nlohmann::ordered_json& data) {
  return "event: " + std::string(name) + "\ndata: " + jsonLine(data) + "\n\n";
}

// The final event of a search that has ended.
std::string lastEvent(const SearchJob& job) {
  return job.error().empty() ? serverSentEvent("result", solveJson(job.cryptogram(), job.result()))
                             : serverSentEvent("error", {{"error", job.error()}});
}

// The page may only talk to this server, and may not be framed.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "connect-src 'self'; img-src data:; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

}  // namespace

struct WebServer::Impl {
  explicit Impl(SolveService& s)
      : service(s),
        http(HttpHandlers{
            kMaxBodyBytes,
            [this](const Connection& c, HttpRequest& request) { dispatch(c, request); },
            [](int status, const std::string& problem) { return errorAnswer(status, problem); }}) {}

  using Handle = void (Impl::*)(const Connection&, const HttpRequest&);
  struct Route {
    std::string_view path;
    std::string_view methods;  // as the Allow header lists them
    Handle handle;
  };
  static const std::array<Route, 4> kRoutes;

  void dispatch(const Connection& c, const HttpRequest& request);
  void route(const Connection& c, const HttpRequest& request);
  void page(const Connection& c, const HttpRequest& request);
  void solve(const Connection& c, const HttpRequest& request);
  void solveStream(const Connection& c, const HttpRequest& request);
  void encrypt(const Connection& c, const HttpRequest& request);
  // Starts a search for the body, taking snapshots for a stream; null after
  // answering with a refusal.
  std::shared_ptr<SearchJob> startSearch(const Connection& c, const std::string& body, bool stream);

  SolveService& service;
  std::optional<HostCheck> hosts;  // once bound
  HttpServer http;
};

const std::array<WebServer::Impl::Route, 4> WebServer::Impl::kRoutes = {{
    {"/", "GET, HEAD", &Impl::page},
    {"/api/solve", "POST", &Impl::solve},
    {"/api/solve/stream", "POST", &Impl::solveStream},
    {"/api/encrypt", "POST", &Impl::encrypt},
}};

void WebServer::Impl::dispatch(const Connection& c, const HttpRequest& request) {
  try {
    route(c, request);
  } catch (const std::bad_alloc&) {
    c->answer(errorAnswer(500, "internal error: not enough memory"));
  } catch (const std::exception& e) {
    c->answer(errorAnswer(500, std::string("internal error: ") + e.what()));
  }
}

// Checks who the request is for, whether its path and method exist, and
// that its body is one the routes can read.
void WebServer::Impl::route(const Connection& c, const HttpRequest& request) {
  if (!hosts->allowsHost(request[http::field::host], c->localAddress())) {
    return c->answer(
        errorAnswer(403, "this server answers only to localhost, 127.0.0.1 and its own address"));
  }
  if (request.count(http::field::origin) != 0 &&
      !hosts->allowsOrigin(request[http::field::origin], c->localAddress())) {
    return c->answer(errorAnswer(403, "requests from other sites are not taken"));
  }
  const std::string_view target = request.target();
  const std::string path(target.substr(0, target.find('?')));
  const std::string method(request.method_string());
  const Route* found = nullptr;
  for (const Route& r : kRoutes) {
    if (path == r.path) found = &r;
  }
  // Tracing and tunnelling are never taken, whatever the path.
  if (!found && method != "TRACE" && method != "CONNECT") {
    return c->answer(errorAnswer(404, "no such page: " + path));
  }
  const std::string_view methods = found ? found->methods : kAnyRoutesMethods;
  if (!found || !listed(methods, method)) {
    HttpResponse refusal =
        errorAnswer(405, path + " takes " + std::string(methods) + ", not " + method);
    refusal.set(http::field::allow, methods);
    return c->answer(std::move(refusal));
  }
  if (method == "POST") {
    // The bodies are JSON, read as sent: a form or a compressed body is not.
    const std::string_view type = request[http::field::content_type];
    const std::string_view encoding = request[http::field::content_encoding];
    if (type.starts_with("multipart/")) {
      return c->answer(errorAnswer(
          415, "the body must be JSON, not " + std::string(type.substr(0, type.find(';')))));
    }
    if (!encoding.empty() && encoding != "identity") {
      return c->answer(
          errorAnswer(415, "the body must be sent uncompressed, not as " + std::string(encoding)));
    }
  }
  (this->*found->handle)(c, request);
}

void WebServer::Impl::page(const Connection& c, const HttpRequest&) {
  HttpResponse response = answerOf(200, "text/html; charset=utf-8", std::string(pageHtml()));
  response.set("Content-Security-Policy", kPagePolicy);
  response.set("Referrer-Policy", "no-referrer");
  c->answer(std::move(response));
}

std::shared_ptr<SearchJob> WebServer::Impl::startSearch(const Connection& c,
                                                        const std::string& body, bool stream) {
  Checked<SolveRequest> checked = parseSolveRequest(body);
  if (!checked.request) {
    c->answer(errorAnswer(400, checked.error));
    return nullptr;
  }
  SolveService::Started started = service.start(std::move(*checked.request),
                                                stream ? std::optional(kStreamTick) : std::nullopt);
  if (!started.job) {
    HttpResponse refusal = errorAnswer(started.status, started.error);
    if (started.status == 503) refusal.set(http::field::retry_after, "5");
    c->answer(std::move(refusal));
    return nullptr;
  }
  return std::move(started.job);
}

void WebServer::Impl::solve(const Connection& c, const HttpRequest& request) {
  const std::shared_ptr<SearchJob> job = startSearch(c, request.body(), false);
  if (!job) return;
  // The connection runs the ticks and outlives them.
  c->every(kPollTick,
           [connection = c.get(), job, watch = ConnectionWatch(c->nativeSocket())]() mutable {
             if (!job->wait(UINT64_MAX, kNoWait)) {
               if (watch.clientGone()) job->cancel();
               return true;
             }
             connection->answer(job->error().empty()
                                    ? jsonAnswer(200, solveJson(job->cryptogram(), job->result()))
                                    : errorAnswer(500, job->error()));
             return false;
           });
}

void WebServer::Impl::solveStream(const Connection& c, const HttpRequest& request) {
  const std::shared_ptr<SearchJob> job = startSearch(c, request.body(), true);
  if (!job) return;
  struct Progress {
    bool writing = true;  // the next write waits for this one
    std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
  };
  const auto progress = std::make_shared<Progress>();
  // A write that fails closes the connection; the search is cancelled.
  const auto written = [job, progress](bool ok) {
    progress->writing = false;
    if (!ok) job->cancel();
  };
  http::response<http::empty_body> header{http::status::ok, 11};
  setCommonHeaders(header, "text/event-stream");
  c->beginStream(std::move(header), written);
  c->every(kPollTick, [connection = c.get(), job, progress, written] {
    if (progress->writing) return true;
    if (job->wait(UINT64_MAX, kNoWait)) {
      progress->writing = true;
      connection->sendChunk(lastEvent(*job), [connection](bool ok) {
        if (ok) connection->endStream();
      });
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - progress->sent < kStreamTick) return true;
    progress->sent = now;
    progress->writing = true;
    connection->sendChunk(
        serverSentEvent("progress", solveJson(job->cryptogram(), job->snapshot().sofar)), written);
    return true;
  });
}

void WebServer::Impl::encrypt(const Connection& c, const HttpRequest& request) {
  const Checked<EncryptRequest> checked = parseEncryptRequest(request.body());
  if (!checked.request) return c->answer(errorAnswer(400, checked.error));
  const EncryptRequest& parsed = *checked.request;
  const Encryption made = encryptText(parsed.text, parsed.seed);
  c->answer(jsonAnswer(200, encryptJson(parsed.text, made.cryptogram, made.key)));
}

WebServer::WebServer(SolveService& service) : impl_(std::make_unique<Impl>(service)) {}

WebServer::~WebServer() = default;

int WebServer::bind(const std::string& host, int port) {
  const int bound = impl_->http.bind(host, port);
  if (bound > 0) impl_->hosts.emplace(host, bound);
  return bound;
}

bool WebServer::listen() {
  try {
    impl_->http.run();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void WebServer::stop() {
  impl_->service.stopAll();
  impl_->http.stop();
}

}  // namespace qb
