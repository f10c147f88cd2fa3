#include "cli/encrypt_command.h"

#include <random>

#include "cli/solve_json.h"
#include "solver/encipher.h"
#include "words/line_reader.h"

namespace qb {

namespace {

class Encrypter {
 public:
  Encrypter(const EncryptCommand& command, std::ostream& out)
      : json_(command.json),
        out_(out),
        random_(command.seed ? *command.seed : std::random_device{}()) {}

  void encrypt(const std::string& text) {
    const std::array<char, 26> cipherOf = randomCipherKey(random_);
    const std::string cryptogram = encipher(text, cipherOf);
    if (json_) {
      out_ << jsonLine(encryptJson(text, cryptogram, plainLetters(cipherOf))) << '\n';
    } else {
      out_ << cryptogram << '\n';
    }
    out_.flush();
  }

 private:
  const bool json_;
  std::ostream& out_;
  std::mt19937_64 random_;
};

}  // namespace

int runEncrypt(const EncryptCommand& command, std::istream& in, std::ostream& out,
               std::ostream& err) {
  Encrypter encrypter(command, out);
  if (!command.texts.empty()) {
    for (const std::string& text : command.texts) encrypter.encrypt(text);
    return 0;
  }
  int status = 0;
  LineReader reader(in.rdbuf());
  std::string line;
  size_t number = 0;
  for (LineStatus s; (s = reader.read(&line)) != LineStatus::kEnd;) {
    ++number;
    if (s == LineStatus::kTooLong) {
      err << "quillenbrooke: line " << number << ": " << lineTooLongReason() << '\n';
      status = 1;
      continue;
    }
    encrypter.encrypt(line);
  }
  return status;
}

}  // namespace qb
