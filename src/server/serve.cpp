#include "server/serve.h"

#include <signal.h>
#include <sys/resource.h>

#include <memory>

#include "engine/engine.h"
#include "faces/exit_status.h"
#include "server/solve_service.h"
#include "server/web_server.h"

namespace qb {

namespace {

// A client that hangs up makes writes fail; it must not end the server.
class IgnoredSigpipe {
 public:
  IgnoredSigpipe() : previous_(signal(SIGPIPE, SIG_IGN)) {}
  ~IgnoredSigpipe() { signal(SIGPIPE, previous_); }
  IgnoredSigpipe(const IgnoredSigpipe&) = delete;
  IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;

 private:
  sighandler_t previous_;
};

// Each connection holds a descriptor: the server takes as many as it may.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::string url(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace

int runServe(const ServeCommand& command, std::ostream& out, std::ostream& err) {
  const IgnoredSigpipe sigpipe;
  raiseOpenFileLimit();
  EngineOptions options;
  options.wordLists = command.wordLists;
  options.modelLoading = ModelLoading::kAtFirstSolve;
  options.modelPath = command.model;
  options.wordnet = command.wordnet;
  // Every search shares the sentence model, whose scoring is safe from
  // several threads at once.
  options.sentenceModel = {command.sentenceModel, command.noSentenceModel};
  std::unique_ptr<Engine> engine;
  if (const Status s = Engine::open(options, &engine); !s.ok()) {
    err << kProgramPrefix << s.message() << '\n';
    return kExitTrouble;
  }
  SolveService service(*engine, kMaxSearches);
  WebServer server(service);
  int port = 0;
  if (const Status bound = server.bind(command.host, command.port, &port); !bound.ok()) {
    err << kProgramPrefix << bound.message() << '\n';
    return kExitTrouble;
  }
  server.stopOnSignals();
  out << "Serving on " << url(command.host, port) << std::endl;
  server.listen();
  if (const size_t failures = server.failures(); failures > 0) {
    err << kProgramPrefix << failures << (failures == 1 ? " connection" : " connections")
        << " ended on an internal error; the last: " << server.lastFailure() << '\n';
  }
  return kExitFound;
}

}  // namespace qb
