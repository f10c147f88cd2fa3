#include "console/console_session.h"

#include <new>

#include "console/first_line.h"
#include "console/number_text.h"
#include "console/report_printer.h"
#include "console/screens.h"
#include "faces/exit_status.h"
#include "pipeline/solve.h"
#include "pipeline/solve_pipeline.h"
#include "pipeline/solve_resources.h"
#include "request/encryption.h"
#include "terminal/interrupt_scope.h"
#include "words/word_lists.h"

namespace qb {

namespace {

bool isExit(std::string_view selection) { return upperCase(selection) == "EXIT"; }

}  // namespace

ConsoleSession::ConsoleSession(std::istream& in, std::ostream& out, const WordTables& tables,
                               double& percentCanSkip, ConsoleEnvironment environment)
    : in_(in),
      out_(out),
      reader_(in.rdbuf(), environment.lineLimit),
      tables_(tables),
      percentCanSkip_(percentCanSkip),
      environment_(std::move(environment)),
      encrypter_(environment_.seed) {}

// Only the end of the input gives nullopt. A line that is too long is still an answer, so the
// session goes on, and callers test tooLong before they use the text.
std::optional<ConsoleSession::Answer> ConsoleSession::readLine() {
  // The reader works on the stream's buffer, which bypasses the flush of a tied output stream.
  // Without this line a prompt could stay unseen while the program waits.
  out_.flush();
  Answer answer;
  switch (reader_.read(&answer.text)) {
    case LineStatus::kLine:
      return answer;
    case LineStatus::kTooLong:
      answer.tooLong = true;
      return answer;
    case LineStatus::kEnd:
      break;
  }
  return std::nullopt;
}

void ConsoleSession::showLine(std::string_view text) { out_ << text << '\n'; }

void ConsoleSession::showTooLong() { showLine(lineTooLongMessage(environment_.lineLimit)); }

// Reads a whole line despite the wording, so the user has to press Enter; what was typed is
// dropped.
bool ConsoleSession::returnPause() {
  out_ << "Press any key to return to the main menu.";
  return readLine().has_value();
}

void ConsoleSession::backToMenu() {
  clearScreen(out_);
  showMainMenu(out_);
}

// The pause comes first because backToMenu clears the screen, and with it the result the user is
// reading.
bool ConsoleSession::pauseThenMenu() {
  if (!returnPause()) return false;
  backToMenu();
  return true;
}

std::optional<ConsoleSession::Answer> ConsoleSession::ask(std::string_view prompt) {
  showLine(prompt);
  return readLine();
}

int ConsoleSession::run() {
  outputIntro(out_, environment_.bannerPause);
  for (int i = 0; i < 9; ++i) out_ << '\n';
  out_ << "Press any key to procede to the main menu.";
  // The whole line typed at this pause is discarded, whatever it says.
  if (!readLine()) return kExitConsoleDone;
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
  auto find = [](const Answer& selection) -> const Command* {
    if (selection.tooLong) return nullptr;
    for (const Command& c : kCommands) {
      if (c.selection == selection.text) return &c;
    }
    return nullptr;
  };

  for (;;) {
    std::optional<Answer> selection = readLine();
    if (!selection) return kExitConsoleDone;
    const Command* command = find(*selection);
    while (command == nullptr && (selection->tooLong || !isExit(selection->text))) {
      backToMenu();
      if (selection->tooLong) {
        showTooLong();
      } else {
        showLine("Error: " + selection->text +
                 " is not valid input. You must enter the command exit or the numeric digits "
                 "(1-5)  which corrospond to your desired selection.");
      }
      showLine("\nEnter your selection: ");
      selection = readLine();
      if (!selection) return kExitConsoleDone;
      command = find(*selection);
    }
    if (command == nullptr) return kExitConsoleDone;  // exit
    if (!(this->*command->action)()) return kExitConsoleDone;
    showLine("Enter your selection: ");
  }
}

void ConsoleSession::doCryptogram(std::string_view text) {
  ReportPrinter printer(out_, environment_.showProgress);
  SolveRequest request{std::string(text), {}};
  request.options.order = SolveOrder::kReport;
  request.options.skipFraction = percentCanSkip_;
  std::optional<InterruptScope> interrupts;
  if (environment_.catchInterrupts) {
    interrupts.emplace();
    request.options.cancel = interrupts->flag();
  }
  SolveResources resources;
  resources.tables = &tables_;
  try {
    solveRequest(request, resources, printer);
  } catch (const std::bad_alloc&) {
    // The run's memory is all given back by now; the session goes on.
    printer.stopped("Error: " + std::string(kNotEnoughMemory) + ".");
  }
}

bool ConsoleSession::typedCryptogram() {
  const std::optional<Answer> cryptogram = ask("Enter Cryptogram: ");
  if (!cryptogram) return false;
  if (cryptogram->tooLong) {
    showTooLong();
  } else {
    doCryptogram(cryptogram->text);
  }
  return pauseThenMenu();
}

bool ConsoleSession::fileCryptogram() {
  clearScreen(out_);
  showReadFromFileInstructions(out_);
  const std::optional<Answer> path = ask("Enter the file path: ");
  if (!path) return false;
  if (path->tooLong) {
    showTooLong();
    return pauseThenMenu();
  }
  FirstLine first;
  {
    // Ctrl-C ends a wait on a file that blocks, such as a FIFO.
    std::optional<InterruptScope> interrupts;
    // The enclosing braces end this scope before doCryptogram opens its own, so the two never
    // overlap.
    if (environment_.catchInterrupts) interrupts.emplace();
    // A null flag means the read cannot be cancelled.
    first = readFirstLine(path->text, environment_.lineLimit,
                          interrupts ? interrupts->flag() : nullptr);
  }
  switch (first.status) {
    case FirstLine::Status::kOk:
      showLine("\nImported cryptogram: " + first.line + "\n");
      doCryptogram(first.line);
      break;
    case FirstLine::Status::kEmpty:
      showLine("Error: the file " + path->text + " is empty.");
      break;
    case FirstLine::Status::kFailed:
      showLine("Error: the file " + path->text + " could not be opened (" + first.error + ").");
      break;
    case FirstLine::Status::kTooLong:
      showTooLong();
      break;
    case FirstLine::Status::kInterrupted:
      showLine("\nInterrupted.");
      break;
  }
  return pauseThenMenu();
}

bool ConsoleSession::encryptSentence() {
  const std::optional<Answer> sentence = ask("Enter a sentence to encrypt: ");
  if (!sentence) return false;
  if (sentence->tooLong) {
    showTooLong();
    return pauseThenMenu();
  }
  const Encryption made = encrypter_.encrypt(sentence->text);
  showLine("\nEncrypted sentence: " + made.cryptogram + "\n");
  // "Key: " is five characters wide, and so is the run of blanks below, which puts the first
  // letter of cipherOf under A.
  showLine("Key: ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  showLine("     " + made.cipherOf);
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
  // Shows the same words as returnPause but as a line of its own, so pauseThenMenu is not used
  // here.
  if (!ask("Press any key to return to the main menu.")) return false;
  backToMenu();
  return true;
}

bool ConsoleSession::options() {
  clearScreen(out_);
  showOptionsMenu(out_);
  // Stored as a fraction and shown as a percentage: 0.1 appears as 10.
  showLine("The current setting for this option is: " + numberText(percentCanSkip_ * 100));
  std::optional<Answer> command = ask("Enter what you would like to do: ");
  if (!command) return false;
  // An overlong answer matches no word, so the loop below rejects it and asks again.
  auto is = [](const Answer& answer, std::string_view word) {
    return !answer.tooLong && upperCase(answer.text) == word;
  };
  while (!is(*command, "BACK") && !is(*command, "SET")) {
    clearScreen(out_);
    showOptionsMenu(out_);
    if (command->tooLong) {
      showTooLong();
    } else {
      showLine(command->text + " is an invalid command.");
    }
    command = ask("Enter a valid command: ");
    if (!command) return false;
  }
  if (is(*command, "BACK")) {
    backToMenu();
    return true;
  }
  const std::optional<Answer> value =
      ask("What percent of the words would you like to allow the program to skip over?");
  if (!value) return false;
  // An overlong answer is not parsed; percent is then empty, and the branches below test tooLong
  // first to tell it from text that is no number.
  const std::optional<double> percent = value->tooLong ? std::nullopt : parseNumber(value->text);
  if (value->tooLong) {
    showTooLong();
  } else if (percent) {
    // "25" is stored as 0.25 through the reference, so the next cryptogram uses it and the
    // caller's variable keeps it after the session.
    percentCanSkip_ = *percent / 100;
    showLine("This option has sucessfully been set to " + numberText(percentCanSkip_ * 100));
  } else {
    showLine("Error: " + value->text + " is not a number. The option was not changed.");
  }
  return pauseThenMenu();
}

}  // namespace qb
