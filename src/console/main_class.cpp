#include "console/main_class.h"

#include <iostream>
#include <memory>

#include "console/console_session.h"
#include "console/platform.h"
#include "engine/engine.h"
#include "faces/exit_status.h"

namespace qb {

const WordTable* MainClass::words = nullptr;
const WordTable* MainClass::contractionWords = nullptr;
const WordTables* MainClass::tables = nullptr;
double MainClass::percentCanSkip = 0.1;

namespace {

ConsoleSession makeSession() {
  ConsoleEnvironment environment;
  environment.bannerPause = [] { sleepMillis(100); };
  environment.showProgress = standardOutputIsTerminal();
  environment.catchInterrupts = true;
  return ConsoleSession(std::cin, std::cout, *MainClass::tables, MainClass::percentCanSkip,
                        std::move(environment));
}

}  // namespace

int MainClass::main(int /*argc*/, char** /*argv*/) {
  std::ios::sync_with_stdio(false);
  // The console loads the word lists of the working folder, or the built-in
  // ones, and never a model.
  EngineOptions options;
  options.startupWordLists = true;
  std::unique_ptr<Engine> engine;
  if (const Status s = Engine::open(options, &engine); !s.ok()) {
    std::cerr << kProgramPrefix << s.message() << std::endl;
    return kExitConsoleTrouble;
  }
  words = &engine->tables().words;
  contractionWords = &engine->tables().contractionWords;
  tables = &engine->tables();
  const int status = makeSession().run();
  words = contractionWords = nullptr;
  tables = nullptr;
  return status;
}

void MainClass::doCryptogram(std::string_view text) { makeSession().doCryptogram(text); }

}  // namespace qb
