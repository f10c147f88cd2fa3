#include <exception>
#include <iostream>

#include "console/main_class.h"

int main(int argc, char** argv) {
  try {
    return qb::MainClass::main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quillenbrooke: " << e.what() << std::endl;
    return 1;
  }
}
