#include "console/console_session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/number_text.h"
#include "console/platform.h"
#include "console/report_printer.h"
#include "console/screens.h"
#include "solver/cracking_run.h"
#include "solver/encipher.h"
#include "words/word_lists.h"

namespace qb {

namespace {

bool isExit(std::string_view selection) { return upperCase(selection) == "EXIT"; }

// The first line of a file, without its line end (CR, LF or CR LF).
struct FirstLine {
  enum class Status { kOk, kEmpty, kFailed };
  Status status = Status::kOk;
  std::string line;
  std::string error;
};

FirstLine readFirstLine(const std::string& path) {
  FirstLine result;
  errno = 0;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    result.status = FirstLine::Status::kFailed;
    result.error = std::strerror(errno);
    return result;
  }
  char chunk[4096];
  bool any = false;
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    any = true;
    const std::string_view part(chunk, got);
    const size_t end = part.find_first_of("\r\n");
    result.line.append(part.substr(0, end));
    if (end != std::string_view::npos) return result;
  }
  if (std::ferror(file.get())) {
    result.status = FirstLine::Status::kFailed;
    result.error = std::strerror(errno);
  } else if (!any) {
    result.status = FirstLine::Status::kEmpty;
  }
  return result;
}

}  // namespace

ConsoleSession::ConsoleSession(std::istream& in, std::ostream& out, const WordTable& words,
                               const WordTable& contractionWords, double& percentCanSkip,
                               ConsoleEnvironment environment)
    : in_(in),
      out_(out),
      reader_(in.rdbuf()),
      words_(words),
      contractionWords_(contractionWords),
      percentCanSkip_(percentCanSkip),
      environment_(std::move(environment)),
      random_(environment_.seed ? *environment_.seed : std::random_device{}()) {}

std::optional<std::string> ConsoleSession::readLine() {
  out_.flush();
  std::string line;
  if (!reader_.readLine(&line)) return std::nullopt;
  return line;
}

void ConsoleSession::showLine(std::string_view text) { out_ << text << '\n'; }

bool ConsoleSession::returnPause() {
  out_ << "Press any key to return to the main menu.";
  return readLine().has_value();
}

void ConsoleSession::backToMenu() {
  clearScreen(out_);
  showMainMenu(out_);
}

bool ConsoleSession::pauseThenMenu() {
  if (!returnPause()) return false;
  backToMenu();
  return true;
}

std::optional<std::string> ConsoleSession::ask(std::string_view prompt) {
  showLine(prompt);
  return readLine();
}

int ConsoleSession::run() {
  outputIntro(out_, environment_.bannerPause);
  for (int i = 0; i < 9; ++i) out_ << '\n';
  out_ << "Press any key to procede to the main menu.";
  // The whole line typed at this pause is discarded, whatever it says.
  if (!readLine()) return 0;
  backToMenu();
  showLine("Enter your selection: ");

  struct Command {
    std::string_view selection;
    bool (ConsoleSession::*action)();
  };
  static constexpr Command kCommands[] = {
      {"1", &ConsoleSession::typedCryptogram}, {"2", &ConsoleSession::fileCryptogram},
      {"3", &ConsoleSession::encryptSentence}, {"4", &ConsoleSession::help},
      {"5", &ConsoleSession::options},         {"6", &ConsoleSession::about},
  };
  auto find = [](std::string_view selection) -> const Command* {
    for (const Command& c : kCommands) {
      if (c.selection == selection) return &c;
    }
    return nullptr;
  };

  for (;;) {
    std::optional<std::string> selection = readLine();
    if (!selection) return 0;
    const Command* command = find(*selection);
    while (command == nullptr && !isExit(*selection)) {
      backToMenu();
      showLine("Error: " + *selection +
               " is not valid input. You must enter the command exit or the numeric digits "
               "(1-5)  which corrospond to your desired selection.");
      showLine("\nEnter your selection: ");
      selection = readLine();
      if (!selection) return 0;
      command = find(*selection);
    }
    if (command == nullptr) return 0;  // exit
    if (!(this->*command->action)()) return 0;
    showLine("Enter your selection: ");
  }
}

void ConsoleSession::doCryptogram(std::string_view text) {
  ReportPrinter printer(out_, environment_.showProgress);
  CrackSettings settings;
  settings.percentCanSkip = percentCanSkip_;
  std::optional<InterruptScope> interrupts;
  if (environment_.catchInterrupts) {
    interrupts.emplace();
    settings.cancel = interrupts->flag();
  }
  crackCryptogram(text, words_, contractionWords_, settings, printer);
}

bool ConsoleSession::typedCryptogram() {
  const std::optional<std::string> cryptogram = ask("Enter Cryptogram: ");
  if (!cryptogram) return false;
  doCryptogram(*cryptogram);
  return pauseThenMenu();
}

bool ConsoleSession::fileCryptogram() {
  clearScreen(out_);
  showReadFromFileInstructions(out_);
  const std::optional<std::string> path = ask("Enter the file path: ");
  if (!path) return false;
  const FirstLine first = readFirstLine(*path);
  switch (first.status) {
    case FirstLine::Status::kOk:
      showLine("\nImported cryptogram: " + first.line + "\n");
      doCryptogram(first.line);
      break;
    case FirstLine::Status::kEmpty:
      showLine("Error: the file " + *path + " is empty.");
      break;
    case FirstLine::Status::kFailed:
      showLine("Error: the file " + *path + " could not be opened (" + first.error + ").");
      break;
  }
  return pauseThenMenu();
}

bool ConsoleSession::encryptSentence() {
  const std::optional<std::string> sentence = ask("Enter a sentence to encrypt: ");
  if (!sentence) return false;
  const std::array<char, 26> key = randomCipherKey(random_);
  showLine("\nEncrypted sentence: " + encipher(*sentence, key) + "\n");
  showLine("Key: ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  showLine("     " + std::string(key.begin(), key.end()));
  return pauseThenMenu();
}

bool ConsoleSession::help() {
  clearScreen(out_);
  showHelpMenu(out_);
  return pauseThenMenu();
}

bool ConsoleSession::about() {
  clearScreen(out_);
  showAboutMenu(out_);
  if (!ask("Press any key to return to the main menu.")) return false;
  backToMenu();
  return true;
}

bool ConsoleSession::options() {
  clearScreen(out_);
  showOptionsMenu(out_);
  showLine("The current setting for this option is: " + numberText(percentCanSkip_ * 100));
  std::optional<std::string> command = ask("Enter what you would like to do: ");
  if (!command) return false;
  while (upperCase(*command) != "BACK" && upperCase(*command) != "SET") {
    clearScreen(out_);
    showOptionsMenu(out_);
    showLine(*command + " is an invalid command.");
    command = ask("Enter a valid command: ");
    if (!command) return false;
  }
  if (upperCase(*command) == "BACK") {
    backToMenu();
    return true;
  }
  const std::optional<std::string> value =
      ask("What percent of the words would you like to allow the program to skip over?");
  if (!value) return false;
  if (const std::optional<double> percent = parseNumber(*value)) {
    percentCanSkip_ = *percent / 100;
    showLine("This option has sucessfully been set to " + numberText(percentCanSkip_ * 100));
  } else {
    showLine("Error: " + *value + " is not a number. The option was not changed.");
  }
  return pauseThenMenu();
}

}  // namespace qb
