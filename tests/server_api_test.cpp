// End-to-end: the real program's `serve`, started on a free port and asked
// over HTTP, as the page and scripts ask it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "faces/exit_status.h"
#include "tests/process.h"
#include "tests/sentence_model_folder.h"
#include "tests/test_support.h"
#include "words/word_lists.h"

namespace qb::testing {
namespace {

using nlohmann::json;

const std::string kFail = "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.";
const std::string kFailPlain = "THE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY.";
// Millions of keys, found for several seconds.
const std::string kLong = "ABCDE FGHIJ KLMNO PQRST";
// A search that runs for minutes.
const std::string kEndless = "QW ER TY UI OP AS DF GH JK ZX";
// The bounds of waits for the server: a sanitized build is slow, and no
// test depends on how fast anything is.
constexpr int kWaitMillis = 120000;
// The same bound as a duration for the HTTP client's timeouts, where the child process calls take
// a plain count of milliseconds.
constexpr auto kWait = std::chrono::milliseconds(kWaitMillis);

// Builds the body from `more`, raw JSON members put in just after the opening brace: "top": 2
// gives {"top": 2,"cryptogram":"..."}. Being raw, `more` can hold wrong types and unknown fields
// for the refusal tests. The comma goes in only when `more` is not empty, since a lone one would
// make the JSON malformed. The cryptogram itself is escaped by dump().
std::string solveBody(const std::string& cryptogram, const std::string& more = "") {
  return json{{"cryptogram", cryptogram}}.dump().insert(1, more.empty() ? "" : more + ",");
}

// `quillenbrooke serve --port 0 ARGS...`, running until the test ends.
class Server {
 public:
  // Returns only once the server has announced its address, so a test can connect at once without
  // polling. A server that never announces itself throws here, with its output in the message.
  explicit Server(const std::vector<std::string>& arguments = {})
      : child_(QB_PROGRAM_PATH, folder_.path().string(), withPort(arguments)) {
    // A client still sending when the server has answered and closed (413)
    // must see an error, not end the test run.
    std::signal(SIGPIPE, SIG_IGN);
    // The announcement ends in a slash and a newline. Waiting for both means that the whole port
    // number has arrived before it is read.
    if (!child_.readUntil("/\n", kWaitMillis)) {
      throw std::runtime_error("the server did not start: " + child_.output());
    }
    const std::string& out = child_.output();
    const size_t colon = out.rfind(':');
    port_ = std::stoi(out.substr(colon + 1));
    announced_ = out.substr(0, out.find('\n'));
  }

  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] const std::string& announced() const { return announced_; }
  Child& child() { return child_; }

  // Each call makes a new client with a connection of its own, so requests from several threads
  // share no client state. The long timeouts keep a slow build from looking like a lost
  // connection.
  [[nodiscard]] std::unique_ptr<httplib::Client> client(
      const std::string& host = "127.0.0.1") const {
    auto c = std::make_unique<httplib::Client>(host, port_);
    c->set_read_timeout(kWait);
    c->set_write_timeout(kWait);
    return c;
  }

  // The temporary client lives until the request is finished, and the result holds its own
  // response. The result is false when no response came at all, so callers test it before they
  // read a status.
  httplib::Result post(const std::string& path, const std::string& body,
                       const httplib::Headers& headers = {}) const {
    return client()->Post(path.c_str(), headers, body, "application/json");
  }

 private:
  // Port 0 lets the system pick a free port, so servers of tests run side by side do not collide.
  // The test's own arguments follow, as in serve --port 0 --host 0.0.0.0.
  static std::vector<std::string> withPort(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"serve", "--port", "0"});
    return arguments;
  }

  // Must stay declared before child_: the child's constructor is given this folder's path, and
  // members are destroyed in reverse order, so the folder outlasts the child.
  TempFolder folder_;
  Child child_;
  int port_ = 0;
  std::string announced_;
};

// REQUIRES: the result holds a response. A body that is not JSON throws, which fails the test.
json bodyOf(const httplib::Result& result) { return json::parse(result->body); }

// Looks at the prefix so that every header of the family counts. Without such headers a browser
// does not let a page of another origin read the answer.
void expectNoCorsHeaders(const httplib::Response& response, const std::string& what) {
  for (const auto& [name, value] : response.headers) {
    EXPECT_FALSE(name.starts_with("Access-Control-")) << what << ": " << name;
  }
}

// The events of a server-sent event stream: (name, data) in order.
std::vector<std::pair<std::string, json>> eventsOf(const std::string& stream) {
  // Goes line by line: an event line sets the name, and a data line adds a pair with the name last
  // seen. Blank lines change nothing. Each data line has to hold a whole JSON value, as one cut
  // short makes parse throw.
  std::vector<std::pair<std::string, json>> events;
  std::istringstream in(stream);
  std::string line;
  std::string name;
  while (std::getline(in, line)) {
    // The offsets are the lengths of the prefixes, 7 for "event: " and 6 for "data: ", each with
    // its blank.
    if (line.starts_with("event: ")) name = line.substr(7);
    if (line.starts_with("data: ")) events.emplace_back(name, json::parse(line.substr(6)));
  }
  return events;
}

TEST(Server, AnnouncesItselfAndServesThePage) {
  Server server;
  EXPECT_EQ(server.announced(),
            "Serving on http://127.0.0.1:" + std::to_string(server.port()) + "/");
  const auto page = server.client()->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<title>Quillenbrooke"), std::string::npos);
  // Nothing from elsewhere: no script, style or font from another address.
  EXPECT_EQ(page->body.find("src=\"http"), std::string::npos);
  EXPECT_EQ(page->body.find("href=\"http"), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("connect-src 'self'"),
            std::string::npos);
  expectNoCorsHeaders(*page, "GET /");
  // HEAD has to work as well as GET: the refusal test expects the page's 405 to name both as the
  // methods it takes.
  const auto head = server.client()->Head("/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
}

TEST(Server, SolvesWithTheCommandLinesJson) {
  Server server;
  const auto solved = server.post("/api/solve", solveBody(kFail));
  ASSERT_TRUE(solved);
  ASSERT_EQ(solved->status, 200) << solved->body;
  EXPECT_EQ(solved->get_header_value("Content-Type"), "application/json");
  json api = bodyOf(solved);
  EXPECT_EQ(api["solutions"].at(0)["text"], kFailPlain);
  EXPECT_EQ(api["solutions"].size(), 5u);  // top 5 by default
  // The same object as the command line's, but for the time taken.
  const TempFolder folder;
  // The API request left "top" out, so the program is given 5 outright. The two objects can only
  // be equal if the server's default is 5 as well.
  const ProgramRun run =
      runCommand(QB_PROGRAM_PATH, {"solve", "--json", "--top", "5", kFail}, folder.path().string());
  json cli = json::parse(run.out);
  // The time taken differs from run to run, so it is removed from both sides before they are
  // compared as whole objects.
  api.erase("millis");
  cli.erase("millis");
  EXPECT_EQ(api, cli);
}

TEST(Server, DecodingsKeepTheCryptogramsCaseAndTheKeyStaysUpper) {
  Server server;
  const std::string mixed = "Cug wkrn egwerg duw kgmgf ijxr jfg cuwog duw kgmgf cfn.";
  const std::string plain = "The only people who never fail are those who never try.";
  for (const std::string route : {"/api/solve", "/api/solve/stream"}) {
    const auto solved = server.post(route, solveBody(mixed, R"("top": 2)"));
    ASSERT_TRUE(solved);
    ASSERT_EQ(solved->status, 200) << solved->body;
    // The plain route answers with the object itself. The stream ends with the result event, whose
    // data is taken as the same object, so the checks below serve both routes.
    const json body = route == "/api/solve" ? bodyOf(solved) : eventsOf(solved->body).back().second;
    EXPECT_EQ(body["cryptogram"], mixed);
    ASSERT_EQ(body["solutions"].size(), 2u) << route;
    EXPECT_EQ(body["solutions"][0]["text"], plain) << route;
    // F stands in FAIL alone and M nowhere in the sentence, so MAIL fits the cryptogram just as
    // well. That makes it a steady second solution to check.
    EXPECT_EQ(body["solutions"][1]["text"],
              "The only people who never mail are those who never try.")
        << route;
    const std::string key = body["solutions"][0]["key"];
    // The key is indexed by cipher letter: C is at position 2 and holds T, because CUG reads THE.
    // It stays in capitals even though this cryptogram is mostly in small letters.
    EXPECT_EQ(key.substr('C' - 'A', 1), "T");
    EXPECT_EQ(key, upperCase(key));
  }
}

TEST(Server, SolveOptionsReachTheSearch) {
  Server server;
  // FAIL's F is cipher I: pinned, every decoding keeps it.
  const auto pinned = server.post(
      "/api/solve", solveBody(kFail, R"("top": 3, "known": "i=f", "skip": 20, "timeLimit": 60)"));
  ASSERT_TRUE(pinned);
  ASSERT_EQ(pinned->status, 200) << pinned->body;
  const json body = bodyOf(pinned);
  ASSERT_EQ(body["solutions"].size(), 3u);
  // Position 8 of the key belongs to cipher I. The pair was sent as "i=f" in small letters, yet
  // the key holds a capital F in every solution.
  for (const json& s : body["solutions"]) EXPECT_EQ(s["key"].get<std::string>()['I' - 'A'], 'F');
  // A time limit gives what was found, marked incomplete.
  const auto limited =
      server.post("/api/solve", solveBody(kEndless, R"("top": 1, "timeLimit": 0.5)"));
  ASSERT_TRUE(limited);
  ASSERT_EQ(limited->status, 200) << limited->body;
  EXPECT_EQ(bodyOf(limited)["complete"], false);
  EXPECT_EQ(bodyOf(limited)["cryptogram"], kEndless);
  // The reading of word breaks: as the form says, or forced.
  const char* groups = "GSVHV XIVGL UTVGG RMTZS VZWRH TVGGR MTHGZ IGVW";
  // The groups have five letters each, save the last with four. With no "wordBreaks" field the
  // server reports that it took them as no word breaks, and "kept" overrides that for the same
  // text.
  for (const auto& [extra, reading] :
       {std::pair{R"("top": 1)", "none"}, std::pair{R"("top": 1, "wordBreaks": "kept")", "kept"}}) {
    const auto read = server.post("/api/solve", solveBody(groups, extra));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->status, 200) << read->body;
    EXPECT_EQ(bodyOf(read)["wordBreaks"], reading);
  }
  // The opposite case: this cryptogram has real word breaks, and the request tells the server to
  // disregard them.
  const auto forced = server.post("/api/solve", solveBody(kFail, R"("wordBreaks": "none")"));
  ASSERT_TRUE(forced);
  EXPECT_EQ(bodyOf(forced)["wordBreaks"], "none");
}

TEST(Server, EncryptsAsTheCommandLineDoes) {
  Server server;
  const std::string sentence = "Please remember to lock the door when you leave the house.";
  // The fixed seed gives both faces the same key, so their whole JSON objects can be compared.
  const auto made = server.post("/api/encrypt", json{{"text", sentence}, {"seed", 7}}.dump());
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 200) << made->body;
  const TempFolder folder;
  const ProgramRun run = runCommand(QB_PROGRAM_PATH, {"encrypt", "--json", "--seed", "7", sentence},
                                    folder.path().string());
  EXPECT_EQ(bodyOf(made), json::parse(run.out));
  // Without a seed, a key of its own; the sentence solves back.
  const auto unseeded = server.post("/api/encrypt", json{{"text", sentence}}.dump());
  ASSERT_TRUE(unseeded);
  ASSERT_EQ(unseeded->status, 200);
  const std::string cryptogram = bodyOf(unseeded)["cryptogram"];
  // The key is unknown here, so the check goes round: encrypt, solve, and compare with the
  // sentence. The expected text is all capitals, though the sentence was not.
  const auto solved = server.post("/api/solve", solveBody(cryptogram, R"("top": 1)"));
  ASSERT_TRUE(solved);
  EXPECT_EQ(bodyOf(solved)["solutions"].at(0)["text"],
            "PLEASE REMEMBER TO LOCK THE DOOR WHEN YOU LEAVE THE HOUSE.");
}

// Every refusal: its status, and an error that names the problem.
TEST(Server, RefusesBadRequestsWithTheirStatus) {
  Server server;
  const std::string port = std::to_string(server.port());
  // One request and the refusal it must get. Empty headers leave the client's own Host in place,
  // and `error` need only occur somewhere in the message, so a case pins the telling words and not
  // the full sentence.
  struct Case {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    int status;
    std::string error;  // a part of the error message
  };
  // One character over the limit of 4000, which the message for the stream route names.
  const std::string tooLong(4001, 'Q');
  // Ten thousand arrays inside one another are well-formed JSON. The server has to get through all
  // the levels and then refuse the body for not being an object, not for being malformed.
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  const Case cases[] = {
      // 400: the body
      {"POST", "/api/solve", "{\"cryptogram\": ", {}, 400, "malformed JSON"},
      {"POST", "/api/solve", "", {}, 400, "malformed JSON"},
      {"POST", "/api/solve", deep, {}, 400, "must be a JSON object"},
      {"POST", "/api/solve", "[\"" + kFail + "\"]", {}, 400, "must be a JSON object"},
      {"POST", "/api/solve", "{}", {}, 400, "missing field \"cryptogram\""},
      {"POST", "/api/solve", R"({"cryptogram": 5})", {}, 400, "\"cryptogram\" must be a string"},
      {"POST", "/api/solve", solveBody(kFail, R"("top": "5")"), {}, 400, "\"top\" must be"},
      {"POST", "/api/solve", solveBody(kFail, R"("top": 0)"), {}, 400, "from 1 to 100"},
      {"POST", "/api/solve", solveBody(kFail, R"("top": 2.5)"), {}, 400, "whole number"},
      {"POST", "/api/solve", solveBody(kFail, R"("skip": 101)"), {}, 400, "\"skip\" must be"},
      {"POST", "/api/solve", solveBody(kFail, R"("skip": "x")"), {}, 400, "\"skip\" must be"},
      {"POST", "/api/solve", solveBody(kFail, R"("known": 5)"), {}, 400, "\"known\" must be"},
      {"POST", "/api/solve", solveBody(kFail, R"("known": "Q=E,X=E")"), {}, 400, "plain letter E"},
      {"POST", "/api/solve", solveBody(kFail, R"("known": "QE")"), {}, 400, "malformed pair"},
      {"POST", "/api/solve", solveBody(kFail, R"("timeLimit": 0)"), {}, 400, "\"timeLimit\""},
      {"POST", "/api/solve", solveBody(kFail, R"("timeLimit": 121)"), {}, 400, "at most 120"},
      {"POST",
       "/api/solve",
       solveBody(kFail, R"("order": "search")"),
       {},
       400,
       "unknown field \"order\""},
      {"POST", "/api/solve", solveBody("  "), {}, 400, "the cryptogram is empty"},
      {"POST", "/api/solve", solveBody(tooLong), {}, 400, "4001 characters"},
      {"POST", "/api/solve/stream", solveBody(tooLong), {}, 400, "at most 4000"},
      {"POST", "/api/encrypt", "{}", {}, 400, "missing field \"text\""},
      {"POST", "/api/encrypt", R"({"text": "a b", "seed": -1})", {}, 400, "\"seed\" must be"},
      // 403: another host, another site
      {"GET", "/", "", {{"Host", "evil.example"}}, 403, "answers only to"},
      {"GET", "/", "", {{"Host", "evil.example:" + port}}, 403, "answers only to"},
      {"GET", "/", "", {{"Host", "localhost:1"}}, 403, "answers only to"},
      {"POST",
       "/api/solve",
       solveBody(kFail),
       {{"Host", "rebound.example:" + port}},
       403,
       "answers only to"},
      {"POST",
       "/api/solve",
       solveBody(kFail),
       {{"Origin", "http://evil.example"}},
       403,
       "other sites"},
      {"POST", "/api/encrypt", "{\"text\": \"x\"}", {{"Origin", "null"}}, 403, "other sites"},
      // 404, 405
      {"GET", "/index.html", "", {}, 404, "no such page"},
      {"GET", "/api", "", {}, 404, "no such page"},
      {"POST", "/api/solve/", solveBody(kFail), {}, 404, "no such page"},
      {"GET", "/api/solve", "", {}, 405, "takes POST"},
      {"PUT", "/api/encrypt", "{}", {}, 405, "takes POST"},
      {"DELETE", "/", "", {}, 405, "takes GET, HEAD"},
      {"POST", "/", "{}", {}, 405, "takes GET, HEAD"},
      {"OPTIONS", "/api/solve", "", {{"Origin", "http://127.0.0.1:" + port}}, 405, "takes POST"},
      // 413
      {"POST", "/api/solve", std::string(64 * 1024 + 1, ' '), {}, 413, "over 64 KB"},
  };
  // The request is put together by hand because the cases need any method and a Host header of
  // their own, which the helper for posts does not offer.
  for (const Case& c : cases) {
    const std::string what = c.method + " " + c.path + " " + c.body.substr(0, 60);
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.headers = c.headers;
    request.body = c.body;
    if (!c.body.empty()) request.set_header("Content-Type", "application/json");
    const auto result = server.client()->send(request);
    ASSERT_TRUE(result) << what << ": " << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status) << what << ": " << result->body;
    // A wrong status has been reported already. The checks below would then read a body of some
    // other kind, and parsing it might throw and skip the remaining cases.
    if (result->status != c.status) continue;
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << what;
    const json body = json::parse(result->body);
    // The default "" makes a missing "error" member fail this check instead of throwing.
    EXPECT_NE(body.value("error", "").find(c.error), std::string::npos) << what << ": " << body;
    // HTTP requires a 405 answer to list the methods that do work in an Allow header.
    if (c.status == 405) {
      EXPECT_FALSE(result->get_header_value("Allow").empty()) << what;
    }
    expectNoCorsHeaders(*result, what);
  }
  // A body sent in chunks is read like any other, to the same limit.
  const auto chunked = [&](const std::string& body) {
    // A provider given without a length makes the client send the body chunked, with no
    // Content-Length, so the server can only find out the size while reading. One call sends
    // everything in pieces of up to 1000 bytes, hence the unused offset. A failed write ends the
    // loop, which happens if the server closes early.
    return server.client()->Post(
        "/api/encrypt",
        [&](size_t, httplib::DataSink& sink) {
          for (size_t at = 0; at < body.size(); at += 1000) {
            if (!sink.write(body.data() + at, std::min<size_t>(1000, body.size() - at))) break;
          }
          sink.done();
          return true;
        },
        "application/json");
  };
  const auto small = chunked(R"({"text": "abc", "seed": 1})");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200) << small->body;
  // With the text around it the body has 70012 bytes, over the 65536 of 64 KB.
  const auto large = chunked(R"({"text": ")" + std::string(70000, 'a') + "\"}");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413) << large->body;
}

TEST(Server, AnswersToLocalNamesWithOrWithoutThePort) {
  Server server;
  const std::string port = std::to_string(server.port());
  // Host names do not depend on case, and the port may be left out, so each of these forms has to
  // be accepted.
  for (const std::string& host : std::vector<std::string>{"localhost", "LOCALHOST:" + port,
                                                          "127.0.0.1", "127.0.0.1:" + port}) {
    const auto page = server.client()->Get("/", {{"Host", host}});
    ASSERT_TRUE(page) << host;
    EXPECT_EQ(page->status, 200) << host;
  }
  // The page posts with its own origin.
  const auto own =
      server.post("/api/encrypt", R"({"text": "abc"})", {{"Origin", "http://127.0.0.1:" + port}});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200) << own->body;
}

TEST(Server, ListensOnLoopbackOnlyUnlessToldOtherwise) {
  // Every 127.x.y.z address reaches this machine, but only one is bound.
  {
    Server server;
    // The announced port is right and only the address differs. The error must be a failed
    // connection, since an HTTP refusal would mean that the server was listening there.
    const auto other = server.client("127.0.0.2")->Get("/");
    EXPECT_FALSE(other);
    EXPECT_EQ(other.error(), httplib::Error::Connection);
    EXPECT_TRUE(server.client()->Get("/"));
  }
  Server everywhere({"--host", "0.0.0.0"});
  EXPECT_EQ(everywhere.announced(),
            "Serving on http://0.0.0.0:" + std::to_string(everywhere.port()) + "/");
  // The address a request came in on is a name it may give.
  const auto other = everywhere.client("127.0.0.2")->Get("/");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  // Listening everywhere does not open the door to every name: on the same connection address, a
  // Host that is neither local nor that address is still refused.
  const auto rebound = everywhere.client("127.0.0.2")->Get("/", {{"Host", "rebound.example"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
}

TEST(Server, ASecondServerCannotTakeThePort) {
  Server first;
  const TempFolder folder;
  const std::string port = std::to_string(first.port());
  const ProgramRun second =
      runCommand(QB_PROGRAM_PATH, {"serve", "--port", port}, folder.path().string());
  EXPECT_EQ(second.exitStatus, kExitTrouble);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "quillenbrooke: cannot listen on 127.0.0.1 port " + port +
                            ": Address already in use\n");
  EXPECT_EQ(first.client()->Get("/")->status, 200);
}

TEST(Server, StreamsProgressThenTheResult) {
  Server server;
  const auto quick = server.post("/api/solve/stream", solveBody(kFail, R"("top": 2)"));
  ASSERT_TRUE(quick);
  ASSERT_EQ(quick->status, 200);
  EXPECT_EQ(quick->get_header_value("Content-Type"), "text/event-stream");
  auto events = eventsOf(quick->body);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "result");
  EXPECT_EQ(events.back().second["solutions"].at(0)["text"], kFailPlain);
  EXPECT_EQ(events.back().second["complete"], true);

  // A long search reports keys and its likeliest decodings as it goes; the
  // client reads until it has seen some, then hangs up.
  httplib::Request request;
  request.method = "POST";
  request.path = "/api/solve/stream";
  request.body = solveBody(kLong, R"("timeLimit": 120)");
  request.set_header("Content-Type", "application/json");
  std::string stream;
  // Data comes in pieces of any size, so the stream is only read as events when it ends with a
  // blank line; half an event would make the JSON parser throw. Returning true reads on, and false
  // drops the connection. It stops at the first event that already has a solution.
  request.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
    stream.append(data, size);
    if (!stream.ends_with("\n\n")) return true;
    const auto sofar = eventsOf(stream);
    return sofar.empty() || sofar.back().second["solutions"].empty();
  };
  // The result is left unused, because a request broken off by its own receiver counts as failed.
  // What matters was gathered in `stream`.
  server.client()->send(request);
  events = eventsOf(stream);
  ASSERT_FALSE(events.empty()) << stream;
  // The client left before the search was over, so no result event may be among them.
  for (const auto& [name, data] : events) {
    EXPECT_EQ(name, "progress");
    EXPECT_EQ(data["cryptogram"], kLong);
    EXPECT_EQ(data["complete"], false);
  }
  EXPECT_GT(events.back().second["keys"].get<uint64_t>(), 0u);
  EXPECT_LE(events.back().second["solutions"].size(), 5u);
  // Decoding replaces letters and keeps blanks, so the text has the 23 characters of the
  // cryptogram.
  EXPECT_EQ(events.back().second["solutions"].at(0)["text"].get<std::string>().size(),
            kLong.size());
}

// A search that would run for two minutes, streamed to a client of its own
// that reads it, until the search gives way or the client hangs up.
class HeldSearch {
 public:
  explicit HeldSearch(const Server& server)
      : client_(server.client()), thread_([this] {
          httplib::Request request;
          request.method = "POST";
          request.path = "/api/solve/stream";
          request.body = solveBody(kEndless, R"("timeLimit": 120)");
          request.set_header("Content-Type", "application/json");
          request.content_receiver = [this](const char* data, size_t size, uint64_t, uint64_t) {
            std::lock_guard lock(mutex_);
            stream_.append(data, size);
            changed_.notify_all();
            return true;
          };
          client_->send(request);
          std::lock_guard lock(mutex_);
          done_ = true;
          changed_.notify_all();
        }) {}
  ~HeldSearch() {
    if (thread_.joinable()) hangUp();
  }
  // Waits until the search has begun: its stream has sent something.
  void waitUntilBegun() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kWait, [this] { return !stream_.empty() || done_; });
  }
  // The whole stream, once the server has ended it.
  std::string stream() {
    thread_.join();
    return stream_;
  }
  void hangUp() {
    client_->stop();
    thread_.join();
  }

 private:
  std::unique_ptr<httplib::Client> client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string stream_;
  bool done_ = false;
  std::thread thread_;
};

TEST(Server, ASolveWaitsItsTurnAndTheOldestSearchGivesWayToIt) {
  Server server;
  HeldSearch oldest(server);
  oldest.waitUntilBegun();
  HeldSearch younger(server);
  younger.waitUntilBegun();
  // Both slots are taken: a third solve waits, and the oldest search, once
  // it has had its share, stops for it with its likeliest so far.
  const auto solved = server.post("/api/solve", solveBody(kFail, R"("top": 1)"));
  ASSERT_TRUE(solved);
  EXPECT_EQ(solved->status, 200) << solved->body;
  EXPECT_EQ(bodyOf(solved)["solutions"][0]["text"], kFailPlain);
  EXPECT_EQ(bodyOf(solved)["complete"], true);
  EXPECT_FALSE(bodyOf(solved).contains("reason"));
  const auto events = eventsOf(oldest.stream());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().first, "result");
  const json& result = events.back().second;
  EXPECT_EQ(result["complete"], false);
  EXPECT_NE(result["reason"].get<std::string>().find("other searches were waiting"),
            std::string::npos)
      << result;
  // The page and encrypting never wait.
  EXPECT_EQ(server.client()->Get("/")->status, 200);
  EXPECT_EQ(server.post("/api/encrypt", R"({"text": "abc"})")->status, 200);
}

TEST(Server, TwentySolvesAtOnceAllGetAnAnswer) {
  Server server;
  // Each search takes a while (millions of keys), so that they overlap.
  const std::string body = solveBody("ABCDE FGHIJ KLM", R"("top": 1)");
  std::vector<int> statuses(20, 0);
  std::vector<std::string> problems(20);
  {
    std::vector<std::thread> clients;
    for (size_t i = 0; i < statuses.size(); ++i) {
      clients.emplace_back([&, i] {
        const auto r = server.post("/api/solve", body);
        if (!r) {
          problems[i] = httplib::to_string(r.error());
          return;
        }
        statuses[i] = r->status;
        if (r->status == 200 && json::parse(r->body)["solutions"].empty()) {
          problems[i] = "no decoding";
        }
        if (r->status == 503 && r->get_header_value("Retry-After").empty()) {
          problems[i] = "no Retry-After";
        }
      });
    }
    for (std::thread& t : clients) t.join();
  }
  std::map<int, int> counts;
  for (size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_EQ(problems[i], "") << i;
    EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 503) << i << ": " << statuses[i];
    ++counts[statuses[i]];
  }
  EXPECT_GE(counts[200], 1);
  std::cerr << "twenty at once: " << counts[200] << " solved, " << counts[503] << " refused\n";
  // The server is still up, and solves.
  EXPECT_EQ(server.client()->Get("/")->status, 200);
  EXPECT_EQ(server.post("/api/solve", solveBody(kFail, R"("top": 1)"))->status, 200);
}

TEST(Server, AModelThatCannotBeLoadedIsAnErrorAndTheServerStaysUp) {
  // The word model, or WordNet, which is loaded with it.
  const struct {
    // `named` is the path the error has to show and `package` the one it has to point to, so that
    // a user can tell what to install.
    std::vector<std::string> options;
    std::string named, package;
  } cases[] = {
      {{"--model", "/no/such/model.lm.bin"}, "/no/such/model.lm.bin", "pocketsphinx-en-us"},
      {{"--wordnet", "/no/such/wordnet"}, "/no/such/wordnet/", "wordnet-base"},
  };
  for (const auto& c : cases) {
    // The server has to start in spite of the bad path, as this constructor throws if it does not.
    // The fault shows only when a solve is asked for, and the stream route reports it as a plain
    // 500 too.
    Server server(c.options);
    for (const std::string path : {"/api/solve", "/api/solve/stream"}) {
      const auto r = server.post(path, solveBody(kFail));
      ASSERT_TRUE(r) << path;
      EXPECT_EQ(r->status, 500) << path;
      const std::string error = bodyOf(r)["error"];
      EXPECT_NE(error.find(c.named), std::string::npos) << error;
      EXPECT_NE(error.find(c.package), std::string::npos) << error;
    }
    EXPECT_EQ(server.client()->Get("/")->status, 200);
    EXPECT_EQ(server.post("/api/encrypt", R"({"text": "abc"})")->status, 200);
  }
}

// `solve --json --top 5 ARGS... CRYPTOGRAM`, but for the time taken.
json commandLineJson(std::vector<std::string> arguments, const std::string& cryptogram) {
  arguments.insert(arguments.begin(), {"solve", "--json", "--top", "5"});
  arguments.push_back(cryptogram);
  const TempFolder folder;
  const ProgramRun run = runCommand(QB_PROGRAM_PATH, arguments, folder.path().string());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  json object = json::parse(run.out);
  object.erase("millis");
  return object;
}

TEST(Server, ASentenceModelSettlesCloseCallsAsSolveDoes) {
  std::string error;
  ASSERT_TRUE(testSentenceModel(&error)) << error;
  const std::vector<std::string> model = {"--sentence-model", kTestSentenceModel};
  const json cli = commandLineJson(model, kPig);
  ASSERT_EQ(cli["solutions"].at(0)["text"], kPigPlain) << cli.dump();
  EXPECT_EQ(cli["sentenceModel"], kTestSentenceModel);

  Server server(model);
  // Two searches at once, each on a thread of its own, share the model.
  json answers[2];
  std::string statuses[2];
  {
    std::jthread stream([&] {
      const auto r = server.post("/api/solve/stream", solveBody(kPig));
      if (!r) return;
      statuses[1] = std::to_string(r->status);
      const auto events = eventsOf(r->body);
      if (!events.empty()) answers[1] = events.back().second;
    });
    const auto r = server.post("/api/solve", solveBody(kPig));
    ASSERT_TRUE(r);
    statuses[0] = std::to_string(r->status);
    answers[0] = bodyOf(r);
  }
  for (json& answer : answers) answer.erase("millis");
  EXPECT_EQ(statuses[0], "200");
  EXPECT_EQ(statuses[1], "200");
  EXPECT_EQ(answers[0], cli);
  EXPECT_EQ(answers[1], cli);

  // A sure call is not asked about: no sentenceModel, the decodings as
  // without the model.
  const auto sure = server.post("/api/solve", solveBody(kFail));
  ASSERT_TRUE(sure);
  json sureAnswer = bodyOf(sure);
  sureAnswer.erase("millis");
  EXPECT_FALSE(sureAnswer.contains("sentenceModel")) << sureAnswer.dump();
  EXPECT_EQ(sureAnswer, commandLineJson({}, kFail));
}

TEST(Server, WithoutASentenceModelTheThreeGramDecides) {
  // --no-sentence-model wins over a model given with it, or cached.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--no-sentence-model"},
        std::vector<std::string>{"--sentence-model", kTestSentenceModel, "--no-sentence-model"}}) {
    Server server(options);
    const auto r = server.post("/api/solve", solveBody(kPig));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    json answer = bodyOf(r);
    EXPECT_EQ(answer["solutions"].at(0)["text"], kPigWithout);
    EXPECT_FALSE(answer.contains("sentenceModel")) << answer.dump();
    answer.erase("millis");
    EXPECT_EQ(answer, commandLineJson({"--no-sentence-model"}, kPig));
  }
}

TEST(Server, ASentenceModelThatCannotBeLoadedStopsItsStart) {
  // The port is taken: a server that went past the model would say so.
  Server first;
  const std::string port = std::to_string(first.port());
  const TempFolder noWeights;
  noWeights.write("config.json", R"({"model_type":"gpt2"})");
  for (const std::string& model : {std::string("nosuch/model"), noWeights.path().string(),
                                   noWeights.path().string() + "/none"}) {
    const TempFolder folder;
    const ProgramRun run =
        runCommand(QB_PROGRAM_PATH, {"serve", "--port", port, "--sentence-model", model},
                   folder.path().string());
    EXPECT_EQ(run.exitStatus, kExitTrouble) << model;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.starts_with(kProgramPrefix)) << run.err;
    EXPECT_NE(run.err.find(model), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot listen"), std::string::npos) << run.err;
  }
}

TEST(Server, StopsCleanlyOnSigtermAndCtrlC) {
  for (const int signal : {SIGTERM, SIGINT}) {
    Server server;
    // Two searches are running when the signal comes.
    HeldSearch first(server);
    HeldSearch second(server);
    first.waitUntilBegun();
    second.waitUntilBegun();
    server.child().signal(signal);
    EXPECT_EQ(server.child().wait(kWaitMillis), 0) << signal;
    // Its connections are closed: nothing listens any more.
    EXPECT_FALSE(server.client()->Get("/")) << signal;
  }
}

}  // namespace
}  // namespace qb::testing
