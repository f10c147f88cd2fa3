#include "server/serve.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "faces/exit_status.h"
#include "rank/language_model.h"
#include "server/solve_service.h"
#include "server/web_server.h"
#include "words/word_lists.h"

namespace qb {

namespace {

// SIGINT and SIGTERM, blocked in every thread and taken by one that waits
// for them, so that no handler runs in the middle of a search.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    // A client that hangs up makes writes fail; it must not end the server.
    previousPipe_ = signal(SIGPIPE, SIG_IGN);
  }
  ~StopSignals() {
    signal(SIGPIPE, previousPipe_);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits up to a tenth of a second; whether a stop signal came.
  bool wait() const {
    const timespec tenth{0, 100'000'000};
    const int got = sigtimedwait(&set_, nullptr, &tenth);
    return got == SIGINT || got == SIGTERM;
  }

 private:
  sigset_t set_;
  sigset_t previous_;
  sighandler_t previousPipe_;
};

std::string url(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace

int runServe(const ServeCommand& command, std::ostream& out, std::ostream& err) {
  const StopSignals signals;
  WordTables tables;
  std::string error;
  if (!loadNamedWordTables(command.wordLists, &tables, &error)) {
    err << kProgramPrefix << error << '\n';
    return kExitTrouble;
  }
  SolveService service(
      tables, [path = command.model] { return loadEnglishModel(path); }, kMaxSearches,
      [choice = command.wordnet] { return loadWordNet(choice); });
  WebServer server(service);
  errno = 0;
  const int port = server.bind(command.host, command.port);
  if (port < 0) {
    err << kProgramPrefix << "cannot listen on " << command.host << " port " << command.port
        << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << '\n';
    return kExitTrouble;
  }
  out << "Serving on " << url(command.host, port) << std::endl;

  std::atomic<bool> listening{true};
  std::thread stopper([&] {
    bool stopping = false;
    while (listening) {
      stopping = signals.wait() || stopping;
      // Again and again until listen() returns: a stop that comes before
      // it has begun does nothing.
      if (stopping) server.stop();
    }
  });
  const bool served = server.listen();
  listening = false;
  stopper.join();
  if (!served) {
    err << kProgramPrefix << "the server stopped on an error\n";
    return kExitTrouble;
  }
  return kExitFound;
}

}  // namespace qb
