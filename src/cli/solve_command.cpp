#include "cli/solve_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

#include "nobreaks/solve_either.h"
#include "rank/language_model.h"
#include "request/solve_json.h"
#include "solve/solve.h"
#include "terminal/interrupt_scope.h"
#include "terminal/progress_line.h"
#include "terminal/progress_throttle.h"
#include "words/cipher_words.h"
#include "words/line_reader.h"
#include "words/word_lists.h"

namespace qb {

namespace {

// One cryptogram to solve, or a line that could not be taken.
struct Item {
  std::string where;  // "argument 2", "line 7": for messages
  size_t line = 0;    // its line number when read from a stream
  bool tooLong = false;
  std::string text;
};

// The cryptograms in turn: the arguments, or the lines of a stream with
// blank ones passed over.
class Cryptograms {
 public:
  explicit Cryptograms(const std::vector<std::string>& arguments) : arguments_(&arguments) {}
  explicit Cryptograms(std::istream& in) : reader_(std::make_unique<LineReader>(in.rdbuf())) {}

  std::optional<Item> next() {
    if (arguments_) {
      if (index_ >= arguments_->size()) return std::nullopt;
      ++index_;
      return Item{"argument " + std::to_string(index_), 0, false, (*arguments_)[index_ - 1]};
    }
    std::string line;
    for (;;) {
      const LineStatus status = reader_->read(&line);
      if (status == LineStatus::kEnd) return std::nullopt;
      ++index_;
      if (status == LineStatus::kTooLong || !isBlankText(line)) {
        return Item{"line " + std::to_string(index_), index_, status == LineStatus::kTooLong,
                    std::move(line)};
      }
    }
  }

 private:
  const std::vector<std::string>* arguments_ = nullptr;
  std::unique_ptr<LineReader> reader_;
  size_t index_ = 0;
};

// Shows a long search's progress on a terminal's standard error.
class Progress {
 public:
  explicit Progress(std::ostream& err) : line_(err) {}
  void update(const SolveProgress& p) {
    if (!throttle_.due(std::chrono::milliseconds(p.millis))) return;
    line_.show("searching: " + std::to_string(p.keys) + " keys, " +
               std::to_string(p.millis / 1000) + "." + std::to_string(p.millis % 1000 / 100) +
               " s");
  }
  void clear() {
    if (line_.shown()) line_.clear();
  }

 private:
  ProgressLine line_;
  ProgressThrottle throttle_;
};

class SolveRun {
 public:
  SolveRun(const SolveCommand& command, std::ostream& out, std::ostream& err,
           const FaceEnvironment& environment)
      : command_(command), out_(out), err_(err), environment_(environment) {}

  int run(std::istream& in);

 private:
  // Checks the options; false after saying what is wrong.
  bool prepare();
  // Solves one item and prints it; false when the run must end at once
  // (exit_ says how).
  bool solveOne(const Item& item);
  bool loadModel();
  void problem(const std::string& message) { err_ << "quillenbrooke: " << message << '\n'; }
  // The block of one cryptogram in plain output starts after a blank line.
  void startBlock() {
    if (!command_.json && blocks_++ > 0) out_ << '\n';
  }

  const SolveCommand& command_;
  std::ostream& out_;
  std::ostream& err_;
  const FaceEnvironment environment_;
  SolveOptions options_;
  WordTables tables_;
  ModelLoad model_;
  bool modelTried_ = false;
  size_t blocks_ = 0;
  bool anyWithout_ = false;
  int exit_ = kExitFound;
};

bool SolveRun::prepare() {
  CheckedOptions checked = checkSolveCommand(command_);
  if (!checked.options) {
    problem(checked.error);
    return false;
  }
  options_ = std::move(*checked.options);
  std::string error;
  if (!loadStartupWordTables("", &tables_, &error)) {
    err_ << error << '\n';
    return false;
  }
  return true;
}

bool SolveRun::loadModel() {
  if (!modelTried_) {
    modelTried_ = true;
    model_ = loadEnglishModel(command_.model);
  }
  if (model_.model) return true;
  problem(model_.error);
  exit_ = kExitTrouble;
  return false;
}

bool SolveRun::solveOne(const Item& item) {
  auto without = [&](const std::string& message) {
    anyWithout_ = true;
    problem(item.where + ": " + message);
    if (command_.json) {
      nlohmann::ordered_json object;
      if (item.tooLong) {
        object["line"] = item.line;
      } else {
        object["cryptogram"] = item.text;
      }
      object["error"] = message;
      out_ << jsonLine(object) << '\n';
    } else {
      startBlock();
    }
    out_.flush();
  };
  if (item.tooLong) {
    without(lineTooLongReason());
    return true;
  }
  if (const std::string wrong = textProblem(item.text, "cryptogram", SIZE_MAX); !wrong.empty()) {
    without(wrong);
    return true;
  }
  if (needsModel(item.text, options_) && !loadModel()) return false;

  std::optional<InterruptScope> interrupts;
  if (environment_.catchInterrupts) {
    interrupts.emplace();
    options_.cancel = interrupts->flag();
  }
  Progress progress(err_);
  if (environment_.errorIsTerminal) {
    options_.progress = [&progress](const SolveProgress& p) { progress.update(p); };
  }
  SolveResult result;
  try {
    result = solveEitherForm(item.text, tables_, model_.model.get(), options_);
  } catch (const std::bad_alloc&) {
    progress.clear();
    without(kNotEnoughMemory);
    return true;
  }
  progress.clear();
  options_.cancel = nullptr;
  options_.progress = nullptr;

  if (result.solutions.empty()) anyWithout_ = true;
  if (command_.json) {
    out_ << jsonLine(solveJson(item.text, result)) << '\n';
  } else {
    startBlock();
    for (const Solution& s : result.solutions) out_ << s.text << '\n';
  }
  out_.flush();
  if (environment_.errorIsTerminal) {
    err_ << result.keys << (result.keys == 1 ? " key, " : " keys, ") << result.millis << " ms"
         << (result.complete ? "" : ", incomplete") << '\n';
  }
  if (result.cancelled) {
    exit_ = kExitInterrupted;
    return false;
  }
  if (result.fewLetters && !command_.json && !environment_.errorIsTerminal) {
    problem(item.where + ": too few letters to tell one answer; these are the likeliest");
  } else if (!result.complete && !command_.json && !environment_.errorIsTerminal) {
    problem(item.where + ": stopped at the time limit; these are the likeliest found so far");
  }
  return true;
}

int SolveRun::run(std::istream& in) {
  if (!prepare()) return kExitTrouble;
  std::ifstream file;
  std::unique_ptr<Cryptograms> cryptograms;
  if (!command_.cryptograms.empty()) {
    cryptograms = std::make_unique<Cryptograms>(command_.cryptograms);
  } else if (!command_.file.empty()) {
    std::error_code error;
    if (std::filesystem::is_directory(command_.file, error)) {
      problem("cannot read " + command_.file + ": " +
              std::make_error_code(std::errc::is_a_directory).message());
      return kExitTrouble;
    }
    file.open(command_.file, std::ios::binary);
    if (!file) {
      problem("cannot read " + command_.file + ": " + std::strerror(errno));
      return kExitTrouble;
    }
    cryptograms = std::make_unique<Cryptograms>(file);
  } else {
    cryptograms = std::make_unique<Cryptograms>(in);
  }
  while (const std::optional<Item> item = cryptograms->next()) {
    if (!solveOne(*item)) return exit_;
  }
  return anyWithout_ ? kExitNone : kExitFound;
}

constexpr SolveFieldNames kOptionNames{"--top",   "--order",      "--skip",
                                       "--known", "--time-limit", "--word-breaks"};

}  // namespace

CheckedOptions checkSolveCommand(const SolveCommand& command) {
  if (!command.cryptograms.empty() && !command.file.empty()) {
    return {std::nullopt, "give the cryptograms as arguments or with --file, not both"};
  }
  return checkSolveFields(command.fields, kCommandLineLimits, kOptionNames);
}

int runSolve(const SolveCommand& command, std::istream& in, std::ostream& out, std::ostream& err,
             const FaceEnvironment& environment) {
  SolveRun run(command, out, err, environment);
  return run.run(in);
}

}  // namespace qb
