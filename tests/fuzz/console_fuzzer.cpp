// The whole console dialogue on an arbitrary input script, ending anywhere.
// It must end normally, never loop on a closed input, and keep the setting
// a number or the last value set.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/console_session.h"
#include "tests/fuzz/fuzz_tables.h"

namespace {

// A folder of its own, with a few files to import; scripts that name
// anything outside it (a slash in the path) are not run.
void enterFolder() {
  static bool done = false;
  if (done) return;
  const auto dir =
      std::filesystem::temp_directory_path() / ("qb-console-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "folder");
  std::ofstream(dir / "c.txt", std::ios::binary) << "XYZ 'Q ABC\r\nsecond line\r\n";
  std::ofstream(dir / "e.txt", std::ios::binary) << "";
  std::ofstream(dir / "b.txt", std::ios::binary) << std::string("\0\xff\r", 3);
  std::filesystem::current_path(dir);
  done = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string script(reinterpret_cast<const char*>(data), size);
  if (script.find('/') != std::string::npos) return 0;
  enterFolder();
  std::istringstream in(script);
  std::ostringstream out;
  double setting = 0.1;
  qb::ConsoleEnvironment environment;
  environment.seed = 7;
  qb::ConsoleSession session(in, out, qb::fuzzing::smallTables().words,
                             qb::fuzzing::smallTables().contractionWords, setting, environment);
  if (session.run() != 0) std::abort();
  if (out.str().find("Press any key to procede to the main menu.") == std::string::npos) {
    std::abort();
  }
  return 0;
}
