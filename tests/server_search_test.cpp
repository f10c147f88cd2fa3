// Searches behind the web API: slots, the shared model, and what a failing
// or stopped search answers. The server runs in this process, with a solver
// that the test controls, so that running out of memory, a model that
// fails to load and a stop in mid-search can be made to happen.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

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

// A solver that the test steers by the cryptogram: "BOOM" runs out of
// memory, "WAIT" searches until it is cancelled; anything else is solved at
// once as itself.
SolveResult fakeSolve(std::string_view cryptogram, const SolveOptions& options,
                      std::atomic<int>& waiting) {
  if (cryptogram == "BOOM") throw std::bad_alloc();
  SolveResult result;
  if (cryptogram == "WAIT") {
    ++waiting;
    while (!options.cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --waiting;
    result.complete = false;
    result.cancelled = true;
    return result;
  }
  result.solutions.push_back({std::string(cryptogram), std::string(26, '*'), -1.0});
  result.keys = 1;
  return result;
}

ModelLoad fakeModel() {
  ModelLoad load;
  load.model = std::make_unique<testing::FakeModel>(std::map<std::string, double>{{"A", -1}});
  return load;
}

// The web server over a fake solver, listening on a free port of
// 127.0.0.1 until the end of the test.
class InProcess {
 public:
  explicit InProcess(SolveService::ModelLoader loadModel = fakeModel)
      : service_(
            [this](std::string_view cryptogram, const LanguageModel&, const SolveOptions& options) {
              return fakeSolve(cryptogram, options, waiting);
            },
            std::move(loadModel), 2),
        server_(service_) {
    std::signal(SIGPIPE, SIG_IGN);
    port_ = server_.bind("127.0.0.1", 0);
    if (port_ <= 0) throw std::runtime_error("cannot bind");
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

  std::atomic<int> waiting{0};

 private:
  SolveService service_;
  WebServer server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(ServerSearch, ASearchOutOfMemoryIsAnErrorAndTheServerGoesOn) {
  InProcess server;
  const auto plain = server.post("/api/solve", "BOOM");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 500);
  EXPECT_EQ(json::parse(plain->body)["error"], "there is not enough memory for this cryptogram");
  const auto streamed = server.post("/api/solve/stream", "BOOM");
  ASSERT_TRUE(streamed);
  EXPECT_EQ(streamed->status, 200);  // the stream began before the search failed
  EXPECT_TRUE(streamed->body.ends_with(
      "event: error\ndata: {\"error\":\"there is not enough memory for this cryptogram\"}\n\n"))
      << streamed->body;
  // The slots were given back, and the next searches run.
  for (int i = 0; i < 3; ++i) {
    const auto next = server.post("/api/solve", "NEXT");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200) << next->body;
  }
}

TEST(ServerSearch, TheModelLoadsAtTheFirstSolveAndAgainAfterAFailure) {
  int loads = 0;
  InProcess server([&loads] {
    ++loads;
    if (loads == 1) return ModelLoad{nullptr, "cannot read the language model /x"};
    return fakeModel();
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

TEST(ServerSearch, AStopCancelsTheRunningSearches) {
  InProcess server;
  std::optional<httplib::Result> plain;
  std::thread a([&] { plain.emplace(server.post("/api/solve", "WAIT")); });
  std::thread b([&] { server.post("/api/solve/stream", "WAIT"); });
  while (server.waiting < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.stop();  // returns only once both searches have ended
  EXPECT_EQ(server.waiting, 0);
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
