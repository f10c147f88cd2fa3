#include "terminal/interrupt_scope.h"

#include <signal.h>

#include <csignal>

namespace qb {

namespace {

std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onInterrupt(int) { interruptRequested.store(true, std::memory_order_relaxed); }

}  // namespace

InterruptScope::InterruptScope() {
  interruptRequested.store(false);
  // Without SA_RESTART, so that a blocking open or read (of a FIFO, say)
  // returns with EINTR and its caller can look at the flag.
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
}

InterruptScope::~InterruptScope() { std::signal(SIGINT, SIG_DFL); }

const std::atomic<bool>* InterruptScope::flag() const { return &interruptRequested; }

}  // namespace qb
