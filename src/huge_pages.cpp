/*
 * Adds the tunable to GLIBC_TUNABLES and replaces the running process through execv, which passes
 * the changed environment on. The code after that call runs only when it failed.
 */
#include "huge_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

void restartWithHugePages(char** argv) {
  constexpr std::string_view kTunable = "glibc.malloc.hugetlb";
  const char* set = std::getenv("GLIBC_TUNABLES");
  if (set != nullptr && std::string_view(set).find(kTunable) != std::string_view::npos) return;
  // A copy, since setenv may invalidate the text getenv returned.
  const std::optional<std::string> before = set ? std::optional<std::string>(set) : std::nullopt;
  // An existing "a=1" becomes "a=1:glibc.malloc.hugetlb=1".
  const std::string tunables =
      (before && !before->empty() ? *before + ":" : "") + std::string(kTunable) + "=1";
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not started again (no /proc, say): go on as we are.
  if (before) {
    setenv("GLIBC_TUNABLES", before->c_str(), 1);
  } else {
    unsetenv("GLIBC_TUNABLES");
  }
}

}  // namespace qb
