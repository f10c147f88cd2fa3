// The command line and the web API make the same solve request: the same
// values given to either are refused by both or taken by both, with the same
// meaning, save where their limits differ on purpose (the server's top and
// time limit). Each case goes through each face's translation as a user's
// input would: arguments through the command line's grammar, a JSON body
// through the server's reading of it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "command_line.h"
#include "server/requests.h"
#include "tests/process.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

enum class Outcome { kTaken, kRefused, kRefusedByServer };

struct Case {
  const char* field;  // as the web API names it
  const char* value;  // an argument; in JSON a number unless quoted
  bool quoted;        // in JSON a string
  Outcome outcome;
};

const Case kCases[] = {
    {"top", "1", false, Outcome::kTaken},
    {"top", "100", false, Outcome::kTaken},
    {"top", "101", false, Outcome::kRefusedByServer},
    {"top", "10001", false, Outcome::kRefused},
    {"top", "0", false, Outcome::kRefused},
    {"top", "-1", false, Outcome::kRefused},
    {"top", "1.5", false, Outcome::kRefused},
    {"top", "1e30", false, Outcome::kRefused},
    {"top", "five", true, Outcome::kRefused},
    {"skip", "0", false, Outcome::kTaken},
    {"skip", "25.5", false, Outcome::kTaken},
    {"skip", "100", false, Outcome::kTaken},
    {"skip", "-0.5", false, Outcome::kRefused},
    {"skip", "100.5", false, Outcome::kRefused},
    {"skip", "ten", true, Outcome::kRefused},
    {"known", "Q=E,X=T", true, Outcome::kTaken},
    {"known", " q=e ,\tx = t ", true, Outcome::kTaken},
    {"known", "QE", true, Outcome::kRefused},
    {"known", "Q=E,X=E", true, Outcome::kRefused},
    {"known", "Q=E,Q=T", true, Outcome::kRefused},
    {"known", "Q=E,", true, Outcome::kRefused},
    {"timeLimit", "0.0001", false, Outcome::kTaken},
    {"timeLimit", "0.25", false, Outcome::kTaken},
    {"timeLimit", "120", false, Outcome::kTaken},
    {"timeLimit", "121", false, Outcome::kRefusedByServer},
    {"timeLimit", "0", false, Outcome::kRefused},
    {"timeLimit", "-1", false, Outcome::kRefused},
    {"timeLimit", "soon", true, Outcome::kRefused},
};

std::string optionFor(const std::string& field) {
  if (field == "timeLimit") return "--time-limit";
  return "--" + field;
}

// The arguments of `solve` with the case's option, before one cryptogram.
std::vector<std::string> argumentsFor(const Case& c) {
  return {"solve", optionFor(c.field), c.value, "ABC DEF"};
}

// The command line's translation: its grammar, then its check.
Status fromArguments(const Case& c, SolveOptions* options) {
  std::vector<std::string> arguments = argumentsFor(c);
  arguments.insert(arguments.begin(), "quillenbrooke");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  std::ostringstream out, err;
  const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  if (line.command != CommandLine::Command::kSolve) {
    EXPECT_EQ(line.exitStatus, kExitTrouble) << c.field << " " << c.value;
    return Status::InvalidArgument(err.str());
  }
  return checkSolveCommand(line.solve, options);
}

// The server's translation of a body.
Status fromBody(const Case& c, SolveRequest* request) {
  const std::string value = c.quoted ? nlohmann::json(c.value).dump() : c.value;
  return parseSolveRequest(
      R"({"cryptogram": "ABC DEF", ")" + std::string(c.field) + "\": " + value + "}", request);
}

TEST(RequestFaces, TakeAndRefuseTheSameValues) {
  size_t taken = 0;
  for (const Case& c : kCases) {
    const std::string shown = std::string(c.field) + " " + c.value;
    SolveOptions a;
    SolveRequest request;
    const Status cli = fromArguments(c, &a);
    const Status server = fromBody(c, &request);
    EXPECT_EQ(cli.ok(), c.outcome == Outcome::kTaken || c.outcome == Outcome::kRefusedByServer)
        << shown << ": " << cli.message();
    EXPECT_EQ(server.ok(), c.outcome == Outcome::kTaken) << shown << ": " << server.message();
    if (!cli.ok() || !server.ok()) continue;
    ++taken;
    // Taken by both: the same meaning.
    const SolveOptions& b = request.options;
    const std::string field = c.field;
    if (field == "top") {
      EXPECT_EQ(a.top, b.top) << shown;
    } else if (field == "skip") {
      EXPECT_EQ(a.skipFraction, b.skipFraction) << shown;
    } else if (field == "known") {
      EXPECT_EQ(a.known, b.known) << shown;
    } else {
      EXPECT_EQ(a.timeLimit, b.timeLimit) << shown;
      ASSERT_TRUE(a.timeLimit) << shown;
      EXPECT_GT(a.timeLimit->count(), 0) << shown;  // never "stop at once" or "no limit"
    }
  }
  EXPECT_GE(taken, 10u);
}

// A time limit too short to see is still a limit: the shortest there is.
TEST(RequestFaces, ATinyTimeLimitIsOneMillisecond) {
  const Case tiny{"timeLimit", "0.0001", false, Outcome::kTaken};
  SolveOptions options;
  const Status cli = fromArguments(tiny, &options);
  ASSERT_TRUE(cli.ok()) << cli.message();
  EXPECT_EQ(options.timeLimit, std::chrono::milliseconds(1));
  SolveRequest request;
  const Status server = fromBody(tiny, &request);
  ASSERT_TRUE(server.ok()) << server.message();
  EXPECT_EQ(request.options.timeLimit, std::chrono::milliseconds(1));
}

// Both faces word a refusal the same way, each naming the field as its
// users write it; only the limits that differ on purpose differ.
TEST(RequestFaces, RefusalsSayTheSame) {
  for (const Case& c : kCases) {
    if (c.outcome != Outcome::kRefused || c.quoted) continue;
    const std::string shown = std::string(c.field) + " " + c.value;
    SolveOptions options;
    SolveRequest request;
    const Status cli = fromArguments(c, &options);
    const Status server = fromBody(c, &request);
    ASSERT_FALSE(cli.ok()) << shown;
    ASSERT_FALSE(server.ok()) << shown;
    const std::string option = optionFor(c.field);
    const std::string name = nlohmann::json(c.field).dump();
    ASSERT_TRUE(cli.message().starts_with(option)) << cli.message();
    ASSERT_TRUE(server.message().starts_with(name)) << server.message();
    const std::string cliProblem = cli.message().substr(option.size());
    const std::string serverProblem = server.message().substr(name.size());
    if (std::string(c.field) == "skip" || std::string(c.field) == "known") {
      EXPECT_EQ(cliProblem, serverProblem) << shown;
    } else {
      EXPECT_TRUE(cliProblem.starts_with(" must be a ")) << cliProblem;
      EXPECT_TRUE(serverProblem.starts_with(" must be a ")) << serverProblem;
    }
  }
}

// The real program: every refused value ends it with status 2, one line on
// standard error, and nothing on standard output.
TEST(RequestFaces, TheProgramExitsWithTwoOnEveryRefusal) {
  const TempFolder folder;
  for (const Case& c : kCases) {
    if (c.outcome != Outcome::kRefused) continue;
    const ProgramRun run = runCommand(QB_PROGRAM_PATH, argumentsFor(c), folder.path().string());
    EXPECT_EQ(run.exitStatus, kExitTrouble) << c.field << " " << c.value << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("quillenbrooke: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
}  // namespace qb::testing
