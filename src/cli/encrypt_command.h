// `quillenbrooke encrypt`: sentences enciphered with random keys in which no
// letter stands for itself, to make puzzles.
#ifndef QB_CLI_ENCRYPT_COMMAND_H_
#define QB_CLI_ENCRYPT_COMMAND_H_

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qb {

struct EncryptCommand {
  std::vector<std::string> texts;  // else the lines of standard input
  std::optional<uint64_t> seed;    // the same seed gives the same keys
  bool json = false;
};

// Each text gets a key of its own, drawn in turn from one generator. Returns
// the exit status: 0, or 1 when a line was too long to take.
int runEncrypt(const EncryptCommand& command, std::istream& in, std::ostream& out,
               std::ostream& err);

}  // namespace qb

#endif  // QB_CLI_ENCRYPT_COMMAND_H_
