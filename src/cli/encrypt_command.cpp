#include "cli/encrypt_command.h"

#include "base/line_reader.h"
#include "faces/exit_status.h"
#include "request/encryption.h"
#include "request/solve_json.h"

namespace qb {

namespace {

// Prints each sentence enciphered, its key drawn in turn.
class Printer {
 public:
  Printer(const EncryptCommand& command, std::ostream& out)
      : json_(command.json), out_(out), encrypter_(command.seed) {}

  void encrypt(const std::string& text) {
    const Encryption made = encrypter_.encrypt(text);
    if (json_) {
      out_ << jsonLine(encryptJson(text, made.cryptogram, made.key)) << '\n';
    } else {
      out_ << made.cryptogram << '\n';
    }
    // Flushed each time, so that a reader at the other end has this result before the next line is
    // waited for.
    out_.flush();
  }

 private:
  const bool json_;
  std::ostream& out_;
  Encrypter encrypter_;
};

}  // namespace

int runEncrypt(const EncryptCommand& command, std::istream& in, std::ostream& out,
               std::ostream& err) {
  Printer printer(command, out);
  if (!command.texts.empty()) {
    for (const std::string& text : command.texts) printer.encrypt(text);
    return kExitFound;
  }
  int status = kExitFound;
  LineReader reader(in.rdbuf());
  std::string line;
  size_t number = 0;
  for (LineStatus s; (s = reader.read(&line)) != LineStatus::kEnd;) {
    ++number;
    if (s == LineStatus::kTooLong) {
      err << kProgramPrefix << "line " << number << ": " << lineTooLongReason() << '\n';
      status = kExitNone;
      continue;
    }
    printer.encrypt(line);
  }
  return status;
}

}  // namespace qb
