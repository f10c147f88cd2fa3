// Searches behind the web API: slots, the shared model, and what a failing
// or stopped search answers. The server runs in this process, with a solver
// that the test controls, so that running out of memory, a model that
// fails to load and a stop in mid-search can be made to happen.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "server/search_queue.h"
#include "server/search_slots.h"
#include "server/solve_service.h"
#include "server/web_server.h"
#include "tests/rank_fake_model.h"

namespace qb {
namespace {

using nlohmann::json;

TEST(SearchSlots, AtMostTheLimitAndAStopCancelsAll) {
  SearchSlots slots(2);
  auto first = slots.acquire();
  auto second = slots.acquire();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(slots.acquire());
  EXPECT_EQ(slots.running(), 2u);
  second.reset();  // a search ends: its slot is free
  auto third = slots.acquire();
  ASSERT_TRUE(third);
  EXPECT_FALSE(first->cancelFlag()->load());

  slots.stopAll();
  EXPECT_TRUE(first->cancelFlag()->load());
  EXPECT_TRUE(third->cancelFlag()->load());
  EXPECT_TRUE(slots.stopping());
  first.reset();
  EXPECT_FALSE(slots.acquire());  // none after a stop, free or not
}

TEST(SearchQueue, TurnsInOrderAndSearchesGiveWayWhileOthersWait) {
  boost::asio::io_context io;
  SearchQueue queue(io.get_executor(), {2, 2, std::chrono::milliseconds(50)});
  std::vector<std::string> events;
  // A search that begins, and gives way when asked by ending at once.
  const auto search = [&](const std::string& name) {
    return [&, name](SearchQueue::Ticket ticket) -> SearchQueue::GiveWay {
      events.push_back(name + " begins");
      return [&, name, ticket](const std::string& reason) {
        events.push_back(name + " gives way: " + reason);
        boost::asio::post(io, [&queue, ticket] { queue.leave(ticket); });
      };
    };
  };
  const SearchQueue::Ticket a = queue.enter(search("a"));
  const SearchQueue::Ticket b = queue.enter(search("b"));
  EXPECT_EQ(queue.running(), 2u);
  queue.stalled(b);  // nobody waits: b goes on
  EXPECT_EQ(events.size(), 2u);
  // c waits; b, whose client reads nothing, gives way at once, a once it
  // has had its share.
  const SearchQueue::Ticket c = queue.enter(search("c"));
  const SearchQueue::Ticket d = queue.enter(search("d"));
  EXPECT_EQ(queue.enter(search("e")), 0u) << "the queue is full";
  ASSERT_TRUE(a && b && c && d);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], "b gives way: its client was not reading, and others were waiting");
  // Runs the queue's work until there are `count` events.
  const auto runUntil = [&](size_t count) {
    while (events.size() < count && io.run_one()) {
    }
  };
  runUntil(4);  // b's end: c begins
  EXPECT_EQ(events.back(), "c begins");
  runUntil(5);  // a's share is over
  EXPECT_EQ(events.back(), "a gives way: other searches were waiting after 0.05 s");
  runUntil(6);  // a's end: d begins
  EXPECT_EQ(events.back(), "d begins");
  // Nobody waits any more: c and d run on.
  queue.leave(d);
  io.poll();
  EXPECT_EQ(events.size(), 6u);
  EXPECT_EQ(queue.running(), 1u);
  EXPECT_EQ(queue.waiting(), 0u);
}

// The searches of "WAIT" running now, which a test can wait for.
class Running {
 public:
  void change(int by) {
    std::lock_guard lock(mutex_);
    count_ += by;
    changed_.notify_all();
  }
  // Whether `count` run within a minute.
  bool waitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return count_ == count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A solver that the test steers by the cryptogram: "BOOM" runs out of
// memory, "GONE" finds its model failed to load, "WAIT" searches until it
// is cancelled; anything else is solved at once as itself.
SolveResult fakeSolve(std::string_view cryptogram, const SolveOptions& options, Running& waiting) {
  if (cryptogram == "BOOM") throw std::bad_alloc();
  SolveResult result;
  if (cryptogram == "GONE") {
    result.status = Status::Unavailable("cannot read the language model here");
    return result;
  }
  if (cryptogram == "WAIT") {
    waiting.change(1);
    // The real search too looks at its cancel flag between steps.
    while (!options.cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waiting.change(-1);
    result.complete = false;
    result.cancelled = true;
    return result;
  }
  result.solutions.push_back({std::string(cryptogram), std::string(26, '*'), -1.0});
  result.keys = 1;
  return result;
}

Status fakeModel(std::unique_ptr<LanguageModel>* model) {
  *model = std::make_unique<testing::FakeModel>(std::map<std::string, double>{{"A", -1}});
  return {};
}

using ModelLoader = std::function<Status(std::unique_ptr<LanguageModel>*)>;

// A server's engine over tiny lists, its model loaded by `loadModel` at the
// first solve.
std::unique_ptr<Engine> engineWith(ModelLoader loadModel) {
  EngineOptions options;
  options.dictionaryText = "A\n";
  options.contractionsText = "";
  options.modelLoading = ModelLoading::kAtFirstSolve;
  options.loadModel = std::move(loadModel);
  options.loadAssociation = [](std::unique_ptr<Association>*) { return Status(); };
  std::unique_ptr<Engine> engine;
  if (const Status s = Engine::open(options, &engine); !s.ok())
    throw std::runtime_error(s.message());
  return engine;
}

// The web server over a fake solver, listening on a free port of
// 127.0.0.1 until the end of the test.
class InProcess {
 public:
  explicit InProcess(ModelLoader loadModel = fakeModel)
      : engine_(engineWith(std::move(loadModel))),
        service_(*engine_, 2,
                 [this](const SolveRequest& request, const SolveResources&, SolveSink& sink) {
                   sink.ended(fakeSolve(request.cryptogram, request.options, waiting));
                 }),
        server_(service_) {
    std::signal(SIGPIPE, SIG_IGN);
    if (const Status bound = server_.bind("127.0.0.1", 0, &port_); !bound.ok()) {
      throw std::runtime_error(bound.message());
    }
    thread_ = std::thread([this] { server_.listen(); });
  }
  ~InProcess() { stop(); }

  // Stops the server and waits for listen() to return.
  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  httplib::Result post(const std::string& path, const std::string& cryptogram) {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(path.c_str(), json{{"cryptogram", cryptogram}}.dump(), "application/json");
  }

  [[nodiscard]] int port() const { return port_; }

  Running waiting;

 private:
  std::unique_ptr<Engine> engine_;
  SolveService service_;
  WebServer server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(ServerSearch, AFailedSearchIsAnErrorAndTheServerGoesOn) {
  InProcess server;
  const std::vector<std::pair<std::string, std::string>> failures = {
      {"BOOM", "there is not enough memory for this cryptogram"},
      {"GONE", "the search failed: cannot read the language model here"},
  };
  for (const auto& [cryptogram, error] : failures) {
    const auto plain = server.post("/api/solve", cryptogram);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 500);
    EXPECT_EQ(json::parse(plain->body)["error"], error);
    const auto streamed = server.post("/api/solve/stream", cryptogram);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->status, 200);  // the stream began before the search failed
    EXPECT_TRUE(
        streamed->body.ends_with("event: error\ndata: " + json{{"error", error}}.dump() + "\n\n"))
        << streamed->body;
  }
  // The slots were given back, and the next searches run.
  for (int i = 0; i < 3; ++i) {
    const auto next = server.post("/api/solve", "NEXT");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200) << next->body;
  }
}

TEST(ServerSearch, TheModelLoadsAtTheFirstSolveAndAgainAfterAFailure) {
  int loads = 0;
  InProcess server([&loads](std::unique_ptr<LanguageModel>* model) {
    ++loads;
    if (loads == 1) return Status::NotFound("cannot read the language model /x");
    return fakeModel(model);
  });
  EXPECT_EQ(loads, 0);  // not before it is needed
  const auto failed = server.post("/api/solve", "ABC");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(json::parse(failed->body)["error"], "cannot read the language model /x");
  for (int i = 0; i < 2; ++i) {
    const auto solved = server.post("/api/solve", "ABC");
    ASSERT_TRUE(solved);
    EXPECT_EQ(solved->status, 200) << solved->body;
  }
  EXPECT_EQ(loads, 2);  // loaded once it worked, then shared
}

TEST(ServerSearch, ASearchEndsWhenItsClientHangsUp) {
  InProcess server;
  httplib::Client client("127.0.0.1", server.port());
  std::thread asking(
      [&] { client.Post("/api/solve", R"({"cryptogram": "WAIT"})", "application/json"); });
  ASSERT_TRUE(server.waiting.waitFor(1));
  client.stop();
  asking.join();
  EXPECT_TRUE(server.waiting.waitFor(0));
}

TEST(ServerSearch, TheOldestSearchGivesWayToOneWaitingAndSaysWhy) {
  InProcess server;
  std::optional<httplib::Result> oldest;
  std::optional<httplib::Result> younger;
  std::thread a([&] { oldest.emplace(server.post("/api/solve", "WAIT")); });
  ASSERT_TRUE(server.waiting.waitFor(1));
  std::thread b([&] { younger.emplace(server.post("/api/solve", "WAIT")); });
  ASSERT_TRUE(server.waiting.waitFor(2));
  const auto next = server.post("/api/solve", "NEXT");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200) << next->body;
  a.join();
  ASSERT_TRUE(oldest && *oldest);
  EXPECT_EQ((*oldest)->status, 200);
  const json gaveWay = json::parse((*oldest)->body);
  EXPECT_EQ(gaveWay["complete"], false);
  EXPECT_EQ(gaveWay["reason"], "other searches were waiting after 2 s");
  // One gave way for the one waiting; the other ran on, until the stop.
  EXPECT_TRUE(server.waiting.waitFor(1));
  server.stop();
  b.join();
  ASSERT_TRUE(younger && *younger);
  EXPECT_FALSE(json::parse((*younger)->body).contains("reason"));
}

TEST(ServerSearch, AStopCancelsTheRunningSearches) {
  InProcess server;
  std::optional<httplib::Result> plain;
  std::thread a([&] { plain.emplace(server.post("/api/solve", "WAIT")); });
  std::thread b([&] { server.post("/api/solve/stream", "WAIT"); });
  ASSERT_TRUE(server.waiting.waitFor(2));
  server.stop();  // returns only once both searches have ended
  EXPECT_TRUE(server.waiting.waitFor(0));
  a.join();
  b.join();
  // The plain solve was answered with what its search had; the stream may
  // have been cut short, but ended.
  ASSERT_TRUE(plain && *plain);
  EXPECT_EQ((*plain)->status, 200);
  EXPECT_EQ(json::parse((*plain)->body)["complete"], false);
}

}  // namespace
}  // namespace qb
