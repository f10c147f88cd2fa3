#include "tests/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qb::testing {

namespace {

// Runs in the forked child and never returns. Failures show up as exit codes: 126 for the
// directory, 127 for the program. _exit is used because exit would flush stdio buffers and run
// exit handlers copied from the parent.
[[noreturn]] void execIn(const std::string& program, const std::string& directory,
                         const std::vector<std::string>& arguments = {}) {
  // Inherited pipe ends must go: a child holding the write end of its own input pipe would never
  // see the end of its input.
  for (int fd = 3; fd < 256; ++fd) close(fd);
  // An ignored signal stays ignored across exec, so the defaults are put back explicitly.
  signal(SIGINT, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  if (chdir(directory.c_str()) != 0) _exit(126);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

pid_t spawn(const std::string& program, const std::string& directory, int stdinFd, int stdoutFd,
            int stderrFd, long addressSpaceKb = 0, const std::vector<std::string>& arguments = {}) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(stdinFd, 0);
    dup2(stdoutFd, 1);
    // Given 2 as stderrFd, this changes nothing and the child keeps the test's own standard error.
    dup2(stderrFd, 2);
    // Set between fork and exec, the limit binds the child alone. The hard limit is lowered too,
    // so an unprivileged program cannot raise it again.
    if (addressSpaceKb > 0) {
      const rlimit limit{static_cast<rlim_t>(addressSpaceKb) * 1024,
                         static_cast<rlim_t>(addressSpaceKb) * 1024};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    execIn(program, directory, arguments);
  }
  return pid;
}

// Exit code 3 gives 3; death by SIGKILL (9) gives 137.
int statusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Blocks until every copy of the write end is closed; a read error ends the loop as well.
std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
  return text;
}

// Runs the program with inFd as its standard input, and closes inFd.
ProgramRun runWithInput(const std::string& program, const std::string& directory, int inFd,
                        long addressSpaceKb = 0, const std::vector<std::string>& arguments = {}) {
  // Error output goes through a file: no pipe can fill up and stall.
  char errName[] = "/tmp/qb-err-XXXXXX";
  const int errFd = mkstemp(errName);
  // The unlinked file lives on through its descriptor and vanishes with the last close.
  unlink(errName);
  int outPipe[2];
  if (pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = spawn(program, directory, inFd, outPipe[1], errFd, addressSpaceKb, arguments);
  // While the parent holds this copy of the write end, readAll below would never reach the end.
  close(outPipe[1]);
  close(inFd);
  ProgramRun run;
  run.out = readAll(outPipe[0]);
  close(outPipe[0]);
  int status = 0;
  rusage usage{};
  // Waiting comes after draining, since a child blocked on a full pipe would never exit. wait4
  // reports the usage of this child, with ru_maxrss in kilobytes on Linux.
  wait4(pid, &status, 0, &usage);
  run.exitStatus = statusOf(status);
  run.peakMemoryKb = usage.ru_maxrss;
  // The child shares this file offset and leaves it after its last error output.
  lseek(errFd, 0, SEEK_SET);
  run.err = readAll(errFd);
  close(errFd);
  return run;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::string& directory,
                      const std::string& input, long addressSpaceKb) {
  return runCommand(program, {}, directory, input, addressSpaceKb);
}

// The whole input goes into a temporary file first, so the parent need not feed a pipe while it
// reads the output. A short write counts as failure.
ProgramRun runCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& input, long addressSpaceKb) {
  char inName[] = "/tmp/qb-in-XXXXXX";
  const int inFd = mkstemp(inName);
  unlink(inName);
  if (::write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("cannot write the input");
  }
  // The offset is shared with the child, which would otherwise start at the end and read nothing.
  lseek(inFd, 0, SEEK_SET);
  return runWithInput(program, directory, inFd, addressSpaceKb, arguments);
}

ProgramRun runProgramOnFile(const std::string& program, const std::string& directory,
                            const std::string& inputPath) {
  const int inFd = open(inputPath.c_str(), O_RDONLY);
  if (inFd < 0) throw std::runtime_error("cannot open " + inputPath);
  return runWithInput(program, directory, inFd);
}

Child::Child(const std::string& program, const std::string& directory,
             const std::vector<std::string>& arguments) {
  int inPipe[2], outPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  pid_ = spawn(program, directory, inPipe[0], outPipe[1], 2, 0, arguments);
  close(inPipe[0]);
  // Without this close, readUntil could not see the end of the output after the child exits.
  close(outPipe[1]);
  in_ = inPipe[1];
  outFd_ = outPipe[0];
  fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
}

// The terminal's master side serves for both reading and writing. It is duplicated so that in_ and
// outFd_ can be closed separately; closing in_ alone therefore does not hang up the terminal.
Child Child::onTerminal(const std::string& program, const std::string& directory,
                        const std::vector<std::string>& arguments) {
  Child child;
  int master = -1;
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 200;
  child.pid_ = forkpty(&master, nullptr, nullptr, &size);
  if (child.pid_ < 0) throw std::runtime_error("forkpty failed");
  if (child.pid_ == 0) execIn(program, directory, arguments);
  child.outFd_ = master;
  child.in_ = dup(master);
  // The flag belongs to the open file that both descriptors share, so writes through in_ become
  // non-blocking too.
  fcntl(child.outFd_, F_SETFL, fcntl(child.outFd_, F_GETFL) | O_NONBLOCK);
  return child;
}

// The source is left with -1 everywhere, so its destructor neither closes the descriptors nor
// kills the process now owned here.
Child::Child(Child&& other) noexcept
    : pid_(other.pid_), in_(other.in_), outFd_(other.outFd_), out_(std::move(other.out_)) {
  other.pid_ = -1;
  other.in_ = other.outFd_ = -1;
}

Child::~Child() {
  closeInput();
  if (outFd_ >= 0) close(outFd_);
  // The check matters because kill with pid -1 would signal every process the test may signal.
  // After SIGKILL, waitpid reaps the child so that no zombie remains.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Child::write(const std::string& text) {
  if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot write to the child");
  }
}

// Can be called repeatedly: the -1 keeps a later call, or the destructor, from closing a reused
// descriptor number.
void Child::closeInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

// Searches all output gathered so far and consumes none of it, so a text that came earlier matches
// at once without reading.
bool Child::readUntil(const std::string& text, int timeoutMillis) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  while (out_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{outFd_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the loop, which checks the deadline again.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t got = read(outFd_, buffer, sizeof buffer);
    // A pipe ends with 0; a terminal whose other side closed fails with EIO.
    if (got == 0 || (got < 0 && errno == EIO)) return out_.find(text) != std::string::npos;
    if (got > 0) out_.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

void Child::signal(int number) { kill(pid_, number); }

int Child::wait(int timeoutMillis) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    // Keep draining the output, so that the child never blocks on it.
    char buffer[65536];
    ssize_t got;
    while ((got = read(outFd_, buffer, sizeof buffer)) > 0) {
      out_.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once reaped, the number may be reused, so the destructor must not signal it. On timeout
      // pid_ stays set and the child is still killed there.
      pid_ = -1;
      return statusOf(status);
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Child::waitUntilBlockedIn(long number, int timeoutMillis) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    // The number of the call the thread sleeps in, then its arguments; or
    // "running".
    std::ifstream call("/proc/" + std::to_string(pid_) + "/syscall");
    long now = -1;
    if (call >> now && now == number) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool Child::waitUntilCatching(int number, int timeoutMillis) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      // The mask is hexadecimal with bit n - 1 for signal n. For SIGINT (2), a mask of 4002
      // shifted right by 1 gives 2001, whose lowest bit is set.
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      if (caught >> (number - 1) & 1) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace qb::testing
