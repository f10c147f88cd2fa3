// Runs the real program as a child process, for the end-to-end tests.
#ifndef QB_TESTS_PROCESS_H_
#define QB_TESTS_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace qb::testing {

struct ProgramRun {
  std::string out;
  std::string err;
  int exitStatus = -1;    // the exit code, or 128 + signal
  long peakMemoryKb = 0;  // the most resident memory it ever held
};

// Runs `program` in `directory` with `input` as its whole standard input;
// with addressSpaceKb, under that limit of address space (as `ulimit -v`).
ProgramRun runProgram(const std::string& program, const std::string& directory,
                      const std::string& input, long addressSpaceKb = 0);
// The same with arguments.
ProgramRun runCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::string& input = "",
                      long addressSpaceKb = 0);
// The same with the file at `inputPath` as standard input.
ProgramRun runProgramOnFile(const std::string& program, const std::string& directory,
                            const std::string& inputPath);

// A child whose standard input and output the test drives step by step.
class Child {
 public:
  // Through pipes; standard error is the test's own.
  Child(const std::string& program, const std::string& directory,
        const std::vector<std::string>& arguments = {});
  // On a pseudo-terminal with its usual settings (echo on, Ctrl-C sends
  // SIGINT), as a user's shell would start it; standard error goes there too.
  static Child onTerminal(const std::string& program, const std::string& directory,
                          const std::vector<std::string>& arguments = {});
  Child(Child&& other) noexcept;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void write(const std::string& text);
  void closeInput();
  // Reads output until it ends with `text` or holds it; false on timeout or
  // end of output.
  bool readUntil(const std::string& text, int timeoutMillis);
  void signal(int number);
  // Waits until the child catches signal `number` (it has set a handler for
  // it), so that a signal sent then is not taken by the default action;
  // false on timeout or when the child has ended. Linux only.
  bool waitUntilCatching(int number, int timeoutMillis);
  // Waits until the child's main thread is blocked in system call `number`
  // (SYS_openat, say), as the kernel reports it; false on timeout or when
  // the child has ended. Linux only.
  bool waitUntilBlockedIn(long number, int timeoutMillis);
  // Waits for the child to end; its exit status as in ProgramRun.
  int wait(int timeoutMillis);
  const std::string& output() const { return out_; }
  pid_t pid() const { return pid_; }

 private:
  Child() = default;

  pid_t pid_ = -1;
  int in_ = -1;
  int outFd_ = -1;
  std::string out_;
};

}  // namespace qb::testing

#endif  // QB_TESTS_PROCESS_H_
