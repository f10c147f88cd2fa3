// The program: its word lists and setting, and its entry point.
#ifndef QB_CONSOLE_MAIN_CLASS_H_
#define QB_CONSOLE_MAIN_CLASS_H_

#include <string_view>

#include "words/word_lists.h"
#include "words/word_table.h"

namespace qb {

class MainClass {
 public:
  MainClass() = delete;

  // The dictionary and contraction tables, loaded once at start-up: views
  // of the tables of the engine that main() opens, which owns them for the
  // whole run.
  static const WordTable* words;
  static const WordTable* contractionWords;
  // Both of them, as the engine lends them to a solve.
  static const WordTables* tables;
  // The largest fraction of a cryptogram's words that may stay unmatched:
  // the console's own setting, 0.1 at every start.
  static double percentCanSkip;

  // Opens the engine (the word lists) and runs the console on standard
  // input and output.
  // Returns the exit status: 0 after exit or the end of input, 1 when a word
  // list cannot be read.
  static int main(int argc, char** argv);

  // Cracks one cryptogram with the tables and setting above, reporting on
  // standard output: the cracking run as one call. The menu's commands run
  // inside their session and call its own (ConsoleSession::doCryptogram).
  // REQUIRES: the tables are set.
  static void doCryptogram(std::string_view text);
};

}  // namespace qb

#endif  // QB_CONSOLE_MAIN_CLASS_H_
