// The command line's grammar and the one place that knows every face:
// `quillenbrooke solve` and `encrypt` (the command line), `serve` (the web
// page), with `help [COMMAND]`, `COMMAND --help` and --version, as the tools
// people know have them. Errors are one line on standard error,
// "quillenbrooke: what went wrong", a usage error ending with where the
// subcommand's help is; standard output holds only results and help.
#ifndef QB_COMMAND_LINE_H_
#define QB_COMMAND_LINE_H_

#include <ostream>

#include "cli/encrypt_command.h"
#include "cli/fetch_model_command.h"
#include "cli/solve_command.h"
#include "server/serve.h"

namespace qb {

// The arguments read, and the subcommand they name with its values as given
// (each face checks its own).
struct CommandLine {
  // A subcommand is registered in command_line.cpp by a function that adds
  // its options to the grammar, and run from runCommandLine().
  enum class Command { kNone, kSolve, kEncrypt, kServe, kFetchModel };
  Command command = Command::kNone;  // kNone: done; exitStatus says how
  int exitStatus = 0;
  SolveCommand solve;
  EncryptCommand encrypt;
  ServeCommand serve;
  FetchModelCommand fetchModel;
};

// Help and the version go to `out`, a usage error to `err` as one line.
[[nodiscard]] CommandLine parseCommandLine(int argc, char** argv, std::ostream& out,
                                           std::ostream& err);

// Parses the arguments and runs the subcommand they name. Returns the exit
// status (faces/exit_status.h).
int runCommandLine(int argc, char** argv);

}  // namespace qb

#endif  // QB_COMMAND_LINE_H_
