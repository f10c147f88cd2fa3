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

#include "faces/exit_status.h"
#include "request/solve_request.h"
#include "scoring/association.h"
#include "words/word_lists.h"

namespace qb {

struct SolveCommand {
  std::vector<std::string> cryptograms;  // from the arguments
  std::string file;                      // else the lines of this file
  SolveFields fields;                    // checked with kCommandLineLimits
  bool json = false;
  bool showKey = false;  // plain output: each decoding followed by a tab and its key
  std::string model;     // the word model's path
  WordNetChoice wordnet;
  WordListFiles wordLists;  // the built-in lists where a path is empty
  // The sentence model, a folder or a name in the Hugging Face hub's cache,
  // which settles close calls as well; when empty, the default model where
  // the cache holds it. None when turned off.
  std::string sentenceModel;
  bool noSentenceModel = false;
  // Cryptograms solved at once; 0 for one per core. The output is the same
  // whatever the number, but for the times.
  size_t jobs = 0;
};

// Printed after the decodings of a close call when standard output is a
// terminal (scripts reading a pipe never see it).
inline constexpr const char* kCloseCallMark =
    "(a close call: another reading is nearly as likely as the first)";

// Said once a run on a terminal's standard error, after the first close
// call made without a sentence model where the hub's cache holds none.
inline constexpr const char* kFetchSentenceModelHint =
    "a sentence model reads close calls like this one better: 'quillenbrooke fetch-model' "
    "fetches one";

struct FaceEnvironment {
  bool errorIsTerminal = false;   // show progress, counts and times on it
  bool outputIsTerminal = false;  // mark a close call in plain output
  bool inputIsTerminal = false;   // say how standard input is read before reading it
  bool catchInterrupts = false;   // Ctrl-C stops a search instead of the program
  // Standard input's descriptor, read directly instead of `in` when not -1,
  // so that Ctrl-C also ends a wait for the next line.
  int inputDescriptor = -1;
};

// The options to solve with, into *options, or why the command is refused
// (InvalidArgument): one line, as the command line prints it after its
// program-name prefix. The search's order reads the word breaks as
// written, as the console does.
[[nodiscard]] Status checkSolveCommand(const SolveCommand& command, SolveOptions* options);

// Reads standard input from `in` when neither cryptograms nor a file are
// given. Up to command.jobs cryptograms are solved at once, on threads of
// their own, and their results written in input order, each as soon as
// every earlier one is out. Writes results to `out` and messages to `err`:
// with one decoding wanted, plain output is one line per line of input (or
// argument), empty where there is no decoding; with more, a blank line
// parts the cryptograms' decodings, and blank lines of input are passed
// over. A cryptogram without a decoding gets a line on `err`. Returns the
// exit status.
int runSolve(const SolveCommand& command, std::istream& in, std::ostream& out, std::ostream& err,
             const FaceEnvironment& environment);

}  // namespace qb

#endif  // QB_CLI_SOLVE_COMMAND_H_
