// The command line: `quillenbrooke solve`, `encrypt` and `serve`, with
// --help and --version, as the tools people know have them. Errors are one
// line on standard error, "quillenbrooke: what went wrong", and standard
// output holds only results.
#ifndef QB_CLI_COMMAND_LINE_H_
#define QB_CLI_COMMAND_LINE_H_

namespace qb {

// Parses the arguments and runs the subcommand they name. Returns the exit
// status: 0 found or done, 1 none found, 2 trouble, 130 interrupted.
int runCommandLine(int argc, char** argv);

}  // namespace qb

#endif  // QB_CLI_COMMAND_LINE_H_
