// What the console needs of the machine beyond its streams: Ctrl-C during a
// run, whether standard output is a terminal, and pausing.
#ifndef QB_CONSOLE_PLATFORM_H_
#define QB_CONSOLE_PLATFORM_H_

#include <atomic>

namespace qb {

// While one of these lives, Ctrl-C (SIGINT) only raises the flag, which the
// cracking run checks, and makes a blocking system call return early (EINTR);
// otherwise Ctrl-C ends the program as usual.
class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  [[nodiscard]] const std::atomic<bool>* flag() const;
};

// Whether standard output goes to a terminal.
bool standardOutputIsTerminal();

void sleepMillis(int millis);

}  // namespace qb

#endif  // QB_CONSOLE_PLATFORM_H_
