// Ctrl-C during a search, for the faces that run on a terminal: it stops the
// search instead of the program.
#ifndef QB_TERMINAL_INTERRUPT_SCOPE_H_
#define QB_TERMINAL_INTERRUPT_SCOPE_H_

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

}  // namespace qb

#endif  // QB_TERMINAL_INTERRUPT_SCOPE_H_
