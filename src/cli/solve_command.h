// `quillenbrooke solve`: cryptograms from arguments, a file or standard
// input, one a line, each solved and its likeliest decodings printed, as
// plain lines for people or as JSON lines for scripts.
#ifndef QB_CLI_SOLVE_COMMAND_H_
#define QB_CLI_SOLVE_COMMAND_H_

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "request/solve_request.h"

namespace qb {

struct SolveCommand {
  std::vector<std::string> cryptograms;  // from the arguments
  std::string file;                      // else the lines of this file
  SolveFields fields;                    // checked with kCommandLineLimits
  bool json = false;
  std::string model;  // the word model's path
};

// Exit statuses, as grep has them.
inline constexpr int kExitFound = 0;    // every cryptogram got a decoding
inline constexpr int kExitNone = 1;     // some cryptogram got none
inline constexpr int kExitTrouble = 2;  // usage, input or model trouble
inline constexpr int kExitInterrupted = 130;

struct FaceEnvironment {
  bool errorIsTerminal = false;  // show progress, counts and times on it
  bool catchInterrupts = false;  // Ctrl-C stops a search instead of the program
};

// The options to solve with, or why the command is refused: one line, as
// the command line prints it after "quillenbrooke: ".
[[nodiscard]] CheckedOptions checkSolveCommand(const SolveCommand& command);

// Reads standard input from `in` when neither cryptograms nor a file are
// given. Writes results to `out` and messages to `err`. Returns the exit
// status.
int runSolve(const SolveCommand& command, std::istream& in, std::ostream& out, std::ostream& err,
             const FaceEnvironment& environment);

}  // namespace qb

#endif  // QB_CLI_SOLVE_COMMAND_H_
