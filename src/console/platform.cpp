#include "console/platform.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace qb {

namespace {

std::atomic<bool> interruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onInterrupt(int) { interruptRequested.store(true, std::memory_order_relaxed); }

}  // namespace

InterruptScope::InterruptScope() {
  interruptRequested.store(false);
  std::signal(SIGINT, onInterrupt);
}

InterruptScope::~InterruptScope() { std::signal(SIGINT, SIG_DFL); }

const std::atomic<bool>* InterruptScope::flag() const { return &interruptRequested; }

bool standardOutputIsTerminal() {
  // Where the process's descriptor 1 leads; terminals are the tty devices.
  std::error_code error;
  const std::string target = std::filesystem::read_symlink("/proc/self/fd/1", error).string();
  if (error) return false;
  return target.starts_with("/dev/pts/") || target.starts_with("/dev/tty") ||
         target == "/dev/console";
}

void sleepMillis(int millis) { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }

}  // namespace qb
