#include <exception>
#include <iostream>

#include "command_line.h"
#include "console/main_class.h"
#include "faces/exit_status.h"

// Without arguments, the interactive console; with them, a subcommand.
int main(int argc, char** argv) {
  const bool console = argc <= 1;
  try {
    return console ? qb::MainClass::main(argc, argv) : qb::runCommandLine(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << qb::kProgramPrefix << e.what() << std::endl;
    return console ? qb::kExitConsoleTrouble : qb::kExitTrouble;
  }
}
