#include "console/main_class.h"

#include <iostream>

#include "console/console_session.h"
#include "console/platform.h"
#include "faces/exit_status.h"
#include "words/word_lists.h"

namespace qb {

WordTable MainClass::words{kDictionarySlots, false};
WordTable MainClass::contractionWords{kContractionSlots, true};
// A fraction, so 10 percent; a session changes it in place, and later sessions see the change.
double MainClass::percentCanSkip = 0.1;

namespace {

ConsoleSession makeSession() {
  ConsoleEnvironment environment;
  environment.bannerPause = [] { sleepMillis(100); };
  environment.showProgress = standardOutputIsTerminal();
  environment.catchInterrupts = true;
  return ConsoleSession(std::cin, std::cout, MainClass::words, MainClass::contractionWords,
                        MainClass::percentCanSkip, std::move(environment));
}

}  // namespace

int MainClass::main(int /*argc*/, char** /*argv*/) {
  std::ios::sync_with_stdio(false);
  WordTables tables;
  if (const Status loaded = loadStartupWordTables("", &tables); !loaded.ok()) {
    std::cerr << kProgramPrefix << loaded.message() << std::endl;
    return kExitConsoleTrouble;
  }
  words = std::move(tables.words);
  contractionWords = std::move(tables.contractionWords);
  return makeSession().run();
}

void MainClass::doCryptogram(std::string_view text) { makeSession().doCryptogram(text); }

}  // namespace qb
