// What every face of the program says to the shell: its exit statuses, as
// grep has them, and the name that starts each line it writes to standard
// error. The core never writes either: it gives its errors back as text,
// and the face that called it says them.
#ifndef QB_FACES_EXIT_STATUS_H_
#define QB_FACES_EXIT_STATUS_H_

#include <string>
#include <string_view>

namespace qb {

inline constexpr int kExitFound = 0;  // every cryptogram got a decoding; done
inline constexpr int kExitNone = 1;   // some cryptogram got none
// A usage error, an input that cannot be read, a model or word list that
// cannot be loaded, a server that cannot start.
inline constexpr int kExitTrouble = 2;
inline constexpr int kExitInterrupted = 130;  // Ctrl-C: 128 + SIGINT
// The console's own: it ends with 0 when the user leaves it (or its input
// ends), 1 when it cannot start.
inline constexpr int kExitConsoleDone = 0;
inline constexpr int kExitConsoleTrouble = 1;

// Starts every line written to standard error.
inline constexpr std::string_view kProgramPrefix = "quillenbrooke: ";

// A usage error as the program words it: what is wrong, and where the
// subcommand's help is ("" for the program's own).
inline std::string usageError(std::string_view problem, std::string_view command) {
  std::string help = "quillenbrooke ";
  if (!command.empty()) help.append(command).append(" ");
  return std::string(problem) + "; see '" + help + "--help'";
}

}  // namespace qb

#endif  // QB_FACES_EXIT_STATUS_H_
