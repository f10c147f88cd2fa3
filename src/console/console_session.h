// The program's dialogue with its user: the banner, the main menu loop and
// every command, read from one input stream and written to one output
// stream. When the input ends, at any prompt or pause, the session ends as
// after exit.
#ifndef QB_CONSOLE_CONSOLE_SESSION_H_
#define QB_CONSOLE_CONSOLE_SESSION_H_

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/line_reader.h"
#include "request/encryption.h"
#include "words/word_lists.h"

namespace qb {

struct ConsoleEnvironment {
  // Called after each of the first 14 banner lines.
  std::function<void()> bannerPause = [] {};
  // Show the progress of long searches (only sensible on a terminal).
  bool showProgress = false;
  // Let Ctrl-C stop a cracking run instead of the program.
  bool catchInterrupts = false;
  // Seed for the enciphering key; a fresh random one when not set.
  std::optional<uint64_t> seed;
  // The longest line taken from the input or from a cryptogram file.
  size_t lineLimit = kLineLimit;
};

class ConsoleSession {
 public:
  // REQUIRES: the streams, tables and setting outlive the session.
  ConsoleSession(std::istream& in, std::ostream& out, const WordTables& tables,
                 double& percentCanSkip, ConsoleEnvironment environment);

  // Runs from the banner to exit (or the end of the input). Returns the exit
  // status.
  int run();

  // Cracks one cryptogram and prints its report.
  void doCryptogram(std::string_view text);

 private:
  // Each command returns false when the input ended.
  bool typedCryptogram();
  bool fileCryptogram();
  bool encryptSentence();
  bool help();
  bool options();
  bool about();

  // What the user answered at a prompt: a line, or one too long to take.
  // nullopt when the input ended.
  struct Answer {
    bool tooLong = false;
    std::string text;  // empty when too long
  };
  std::optional<Answer> readLine();
  void showLine(std::string_view text);
  // Shows the prompt as a line and reads the answer.
  std::optional<Answer> ask(std::string_view prompt);
  // The error line for an answer too long to take.
  void showTooLong();
  // "Press any key to return to the main menu." and a line read.
  bool returnPause();
  void backToMenu();
  bool pauseThenMenu();

  std::istream& in_;
  std::ostream& out_;
  LineReader reader_;
  const WordTables& tables_;
  double& percentCanSkip_;
  ConsoleEnvironment environment_;
  Encrypter encrypter_;
};

}  // namespace qb

#endif  // QB_CONSOLE_CONSOLE_SESSION_H_
