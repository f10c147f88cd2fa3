#include "server/web_server.h"

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/range/iterator_range.hpp>
#include <cctype>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "http/connection_watch.h"
#include "http/host_check.h"
#include "http/http_server.h"
#include "request/encryption.h"
#include "request/solve_json.h"
#include "server/page.h"
#include "server/requests.h"
#include "server/search_queue.h"

namespace qb {

namespace {

namespace http = boost::beast::http;
namespace net = boost::asio;
using Connection = std::shared_ptr<HttpConnection>;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kJson = "application/json";
// How often a stream tells its client the time and the likeliest so far;
// the search takes a snapshot as often. Only a write tells that the client
// has gone; one not taken a tick after it began tells that the client
// reads nothing.
constexpr std::chrono::milliseconds kStreamTick{250};
// How often a search looks whether its client has gone, once the client
// has sent more or shut its side: a shut side reads as the end at every
// look, so no wait on the socket tells when a reset follows it.
constexpr std::chrono::milliseconds kWatchTick{100};
// Searches waiting for a slot, and how long a search may hold one while
// others wait (bench/server_soak.py measures what clients see).
constexpr size_t kMaxWaiting = 8;
constexpr std::chrono::milliseconds kFairShare{2000};
// The methods some route takes, for a 405 on a path no route has.
constexpr std::string_view kAnyRoutesMethods = "GET, HEAD, POST";

std::string lowered(std::string_view text) {
  std::string low(text);
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return low;
}

std::string_view trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Why a body is not read as sent, from every Content-Type and
// Content-Encoding header, without case; empty when it is.
std::string unreadableBody(const HttpRequest& request) {
  for (const auto& field :
       boost::make_iterator_range(request.equal_range(http::field::content_type))) {
    const std::string type = lowered(trimmed(field.value()));
    if (type.starts_with("multipart/")) {
      return "the body must be JSON, not " + std::string(trimmed(type.substr(0, type.find(';'))));
    }
  }
  for (const auto& field :
       boost::make_iterator_range(request.equal_range(http::field::content_encoding))) {
    const std::string_view codings = field.value();
    for (size_t start = 0; start <= codings.size();) {
      const size_t end = std::min(codings.find(',', start), codings.size());
      const std::string coding = lowered(trimmed(codings.substr(start, end - start)));
      if (!coding.empty() && coding != "identity") {
        return "the body must be sent uncompressed, not as " + coding;
      }
      start = end + 1;
    }
  }
  return "";
}

// The authority and the path of an absolute-form target
// ("http://host:port/path"); nothing for any other.
std::optional<std::pair<std::string_view, std::string_view>> absoluteForm(std::string_view target) {
  constexpr std::string_view kScheme = "http://";
  if (target.size() < kScheme.size() || lowered(target.substr(0, kScheme.size())) != kScheme) {
    return std::nullopt;
  }
  target.remove_prefix(kScheme.size());
  const size_t end = std::min(target.find_first_of("/?"), target.size());
  std::string_view path = target.substr(end);
  return std::pair(target.substr(0, end), path.empty() || path.front() == '?' ? "/" : path);
}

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

// The object of a search that has ended, with why it is incomplete when it
// gave way to others.
nlohmann::ordered_json resultJson(const SearchJob& job) {
  nlohmann::ordered_json json = solveJson(job.cryptogram(), job.result());
  if (!job.reason().empty()) json["reason"] = job.reason();
  return json;
}

// The final event of a search that has ended.
std::string lastEvent(const SearchJob& job) {
  return job.error().empty() ? serverSentEvent("result", resultJson(job))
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
            kMaxBodyBytes, [this](const Connection& c, HttpRequest& request) { route(c, request); },
            [](int status, const std::string& problem) { return errorAnswer(status, problem); },
            nullptr}),
        queue(http.context().get_executor(),
              SearchQueue::Limits{service.maxSearches(), kMaxWaiting, kFairShare}) {}

  using Handle = void (Impl::*)(const Connection&, const HttpRequest&);
  struct Route {
    std::string_view path;
    std::string_view methods;  // as the Allow header lists them
    Handle handle;
  };
  static const std::array<Route, 4> kRoutes;

  // A solve from its request to its answer: waiting for a slot, then
  // searching, its client watched all the while.
  struct Search {
    Search(Connection c, SolveRequest r, bool s)
        : connection(std::move(c)), request(std::move(r)), stream(s) {}
    ~Search() {
      if (job) job->cancel();
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    Connection connection;
    SolveRequest request;
    const bool stream;
    SearchQueue::Ticket ticket = 0;
    std::shared_ptr<SearchJob> job;  // once begun
    bool streaming = false;          // the stream's header has gone
    bool ended = false;              // the search's end has come back
    bool lastSent = false;
    Clock::time_point writeBegan;
    std::optional<ConnectionWatch> watch;
  };
  using SearchPtr = std::shared_ptr<Search>;

  void route(const Connection& c, const HttpRequest& request);
  void page(const Connection& c, const HttpRequest& request);
  void solve(const Connection& c, const HttpRequest& request);
  void solveStream(const Connection& c, const HttpRequest& request);
  void encrypt(const Connection& c, const HttpRequest& request);

  // Queues a solve; a refusal when the queue is full.
  void enqueue(const Connection& c, const HttpRequest& request, bool stream);
  // Its turn has come: starts the search; null when it was refused.
  SearchQueue::GiveWay begin(const SearchPtr& s, SearchQueue::Ticket ticket);
  // The search has ended (on the network thread).
  void ended(SearchQueue::Ticket ticket, const std::weak_ptr<Search>& weak);
  void streamWritten(const SearchPtr& s, bool ok);
  bool streamTick(const SearchPtr& s);
  void sendLast(const SearchPtr& s);
  // Waits for the client to send more or shut its side, then looks now and
  // then whether it has gone.
  void watchClient(const SearchPtr& s);
  // Whether there is no more to look for: the client gone (its search ends),
  // or the answer begun.
  bool lookForClient(const SearchPtr& s);

  SolveService& service;
  std::optional<HostCheck> hosts;  // once bound
  HttpServer http;
  SearchQueue queue;
  // Searches begun, until their end comes back: a job is let go only once
  // its thread is done.
  std::map<SearchQueue::Ticket, std::shared_ptr<SearchJob>> jobs;
  std::optional<net::signal_set> signals;
  // Whether the ends of searches may still be posted to the network thread:
  // not once the server is going away, as a search may end only while its
  // last owner is dropped then.
  struct Ends {
    std::mutex mutex;
    bool open = true;
  };
  const std::shared_ptr<Ends> ends = std::make_shared<Ends>();
};

const std::array<WebServer::Impl::Route, 4> WebServer::Impl::kRoutes = {{
    {"/", "GET, HEAD", &Impl::page},
    {"/api/solve", "POST", &Impl::solve},
    {"/api/solve/stream", "POST", &Impl::solveStream},
    {"/api/encrypt", "POST", &Impl::encrypt},
}};

// Checks who the request is for, whether its path and method exist, and
// that its body is one the routes can read.
void WebServer::Impl::route(const Connection& c, const HttpRequest& request) {
  std::string_view target = request.target();
  // A target may name the server itself in full, as a proxy is asked.
  const auto absolute = absoluteForm(target);
  if (absolute) target = absolute->second;
  const bool hostAllowed =
      absolute ? hosts->allowsHost(absolute->first, c->localAddress()) &&
                     (request.count(http::field::host) == 0 ||
                      hosts->allowsHost(request[http::field::host], c->localAddress()))
               : hosts->allowsHost(request[http::field::host], c->localAddress());
  if (!hostAllowed) {
    return c->answer(
        errorAnswer(403, "this server answers only to localhost, 127.0.0.1 and its own address"));
  }
  if (request.count(http::field::origin) != 0 &&
      !hosts->allowsOrigin(request[http::field::origin], c->localAddress())) {
    return c->answer(errorAnswer(403, "requests from other sites are not taken"));
  }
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
    if (const std::string problem = unreadableBody(request); !problem.empty()) {
      return c->answer(errorAnswer(415, problem));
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

void WebServer::Impl::solve(const Connection& c, const HttpRequest& request) {
  enqueue(c, request, false);
}

void WebServer::Impl::solveStream(const Connection& c, const HttpRequest& request) {
  enqueue(c, request, true);
}

void WebServer::Impl::enqueue(const Connection& c, const HttpRequest& request, bool stream) {
  SolveRequest parsed;
  if (const Status checked = parseSolveRequest(request.body(), &parsed); !checked.ok()) {
    return c->answer(errorAnswer(400, checked.message()));
  }
  const auto s = std::make_shared<Search>(c, std::move(parsed), stream);
  s->ticket = queue.enter([this, weak = std::weak_ptr(s)](SearchQueue::Ticket ticket) {
    const SearchPtr waited = weak.lock();
    if (!waited || !waited->connection->open()) return SearchQueue::GiveWay();
    SearchQueue::GiveWay giveWay;
    waited->connection->guarded([&] { giveWay = begin(waited, ticket); });
    return giveWay;
  });
  if (s->ticket == 0) {
    HttpResponse refusal =
        errorAnswer(503, "the server is busy with other searches; try again soon");
    refusal.set(http::field::retry_after, "5");
    return c->answer(std::move(refusal));
  }
  if (!s->ended && !s->streaming && c->open()) watchClient(s);
}

SearchQueue::GiveWay WebServer::Impl::begin(const SearchPtr& s, SearchQueue::Ticket ticket) {
  const Connection& c = s->connection;
  std::unique_ptr<SearchJob> job;
  const Status started = service.start(
      std::move(s->request), &job, s->stream ? std::optional(kStreamTick) : std::nullopt,
      // On the searching thread: the end is taken on the network thread.
      [this, gate = ends, ticket, weak = std::weak_ptr(s)] {
        std::lock_guard lock(gate->mutex);
        if (!gate->open) return;
        net::post(http.context(), [this, ticket, weak] { ended(ticket, weak); });
      });
  if (!started.ok()) {
    const bool busy = started.isUnavailable();
    HttpResponse refusal = errorAnswer(busy ? 503 : 500, started.message());
    if (busy) refusal.set(http::field::retry_after, "5");
    c->answer(std::move(refusal));
    s->ended = true;
    return nullptr;
  }
  s->job = std::move(job);
  jobs[ticket] = s->job;
  if (s->stream) {
    http::response<http::empty_body> header{http::status::ok, 11};
    setCommonHeaders(header, "text/event-stream");
    s->streaming = true;
    s->writeBegan = Clock::now();
    c->beginStream(std::move(header), [this, s](bool ok) { streamWritten(s, ok); });
    c->every(kStreamTick, [this, s] { return streamTick(s); });
  }
  return [job = std::weak_ptr(s->job)](const std::string& reason) {
    if (const auto running = job.lock()) running->giveWay(reason);
  };
}

void WebServer::Impl::ended(SearchQueue::Ticket ticket, const std::weak_ptr<Search>& weak) {
  const auto found = jobs.find(ticket);
  const std::shared_ptr<SearchJob> job = found == jobs.end() ? nullptr : found->second;
  if (found != jobs.end()) jobs.erase(found);
  queue.leave(ticket);
  const SearchPtr s = weak.lock();
  if (!s || !job) return;
  s->ended = true;
  const Connection& c = s->connection;
  if (!c->open()) return;
  c->guarded([&] {
    if (!s->stream) {
      c->answer(job->error().empty() ? jsonAnswer(200, resultJson(*job))
                                     : errorAnswer(500, job->error()));
    } else if (!c->writing()) {
      sendLast(s);
    }  // else the write in hand sends it when done
  });
}

// A write that fails closes the connection; the search is cancelled.
void WebServer::Impl::streamWritten(const SearchPtr& s, bool ok) {
  if (!ok) {
    s->job->cancel();
    return;
  }
  if (s->ended) sendLast(s);
}

bool WebServer::Impl::streamTick(const SearchPtr& s) {
  if (s->ended) return false;
  const Connection& c = s->connection;
  const auto now = Clock::now();
  if (c->writing()) {
    if (now - s->writeBegan >= kStreamTick) queue.stalled(s->ticket);
    return true;
  }
  s->writeBegan = now;
  c->sendPiece(
      serverSentEvent("progress", solveJson(s->job->cryptogram(), s->job->snapshot().sofar)),
      [this, s](bool ok) { streamWritten(s, ok); });
  return true;
}

void WebServer::Impl::sendLast(const SearchPtr& s) {
  if (s->lastSent) return;
  s->lastSent = true;
  const Connection& c = s->connection;
  c->sendPiece(lastEvent(*s->job), [connection = c.get()](bool ok) {
    if (ok) connection->endStream();
  });
}

void WebServer::Impl::watchClient(const SearchPtr& s) {
  s->connection->stream().socket().async_wait(
      net::socket_base::wait_read, [this, s](boost::system::error_code error) {
        const Connection& c = s->connection;
        if (error || !c->open()) return;
        c->guarded([&] {
          // An interim answer tells a shut side from a closed socket; HTTP/1.0
          // has none, so its client is known gone only when the answer fails.
          s->watch.emplace(c->stream().socket().native_handle(), c->version() >= 11);
          if (lookForClient(s)) return;
          c->every(kWatchTick, [this, s] { return !lookForClient(s); });
        });
      });
}

bool WebServer::Impl::lookForClient(const SearchPtr& s) {
  if (s->ended || s->streaming) return true;
  if (!s->watch->clientGone()) return false;
  if (s->job) {
    s->job->cancel();  // its end closes the connection
  } else {
    queue.leave(s->ticket);
    s->connection->close();
  }
  return true;
}

void WebServer::Impl::encrypt(const Connection& c, const HttpRequest& request) {
  EncryptRequest parsed;
  if (const Status checked = parseEncryptRequest(request.body(), &parsed); !checked.ok()) {
    return c->answer(errorAnswer(400, checked.message()));
  }
  const Encryption made = encryptText(parsed.text, parsed.seed);
  c->answer(jsonAnswer(200, encryptJson(parsed.text, made.cryptogram, made.key)));
}

WebServer::WebServer(SolveService& service) : impl_(std::make_unique<Impl>(service)) {}

WebServer::~WebServer() {
  std::lock_guard lock(impl_->ends->mutex);
  impl_->ends->open = false;
}

Status WebServer::bind(const std::string& host, int port, int* bound) {
  Status s = impl_->http.bind(host, port, bound);
  if (s.ok()) impl_->hosts.emplace(host, *bound);
  return s;
}

void WebServer::stopOnSignals() {
  impl_->signals.emplace(impl_->http.context(), SIGINT, SIGTERM);
  impl_->signals->async_wait([this](boost::system::error_code error, int) {
    if (!error) stop();
  });
}

void WebServer::listen() { impl_->http.run(); }

size_t WebServer::failures() const { return impl_->http.failures(); }

std::string WebServer::lastFailure() const { return impl_->http.lastFailure(); }

void WebServer::stop() {
  impl_->service.stopAll();
  // On the network thread, before the connections finish: those waiting for
  // a slot are refused, and nothing more keeps it running.
  net::post(impl_->http.context(), [impl = impl_.get()] {
    impl->queue.flush();
    if (impl->signals) impl->signals->cancel();
  });
  impl_->http.stop();
}

}  // namespace qb
