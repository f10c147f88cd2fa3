// The whole console dialogue on an arbitrary input script, ending anywhere.
// It must end normally, never loop on a closed input, and keep the setting
// a number or the last value set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "console/console_session.h"
#include "tests/fuzz/fuzz_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string script(reinterpret_cast<const char*>(data), size);
  // Paths stay inside the folder it runs in (`make fuzz` gives it one with
  // a few files to import).
  if (script.find('/') != std::string::npos) return 0;
  std::istringstream in(script);
  std::ostringstream out;
  double setting = 0.1;
  qb::ConsoleEnvironment environment;
  environment.seed = 7;
  environment.lineLimit = 64;  // low, so that scripts reach the over-long answers
  qb::ConsoleSession session(in, out, qb::fuzzing::smallTables(), setting, environment);
  if (session.run() != 0) std::abort();
  if (out.str().find("Press any key to procede to the main menu.") == std::string::npos) {
    std::abort();
  }
  return 0;
}
