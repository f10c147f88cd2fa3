#include "cli/solve_command.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

#include "cli/known_letters.h"
#include "cli/solve_json.h"
#include "console/platform.h"
#include "console/progress_line.h"
#include "rank/language_model.h"
#include "rank/solve.h"
#include "words/letter_case.h"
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
      if (status == LineStatus::kTooLong || line.find_first_not_of(" \t\f") != line.npos) {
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
    if (p.millis < 500 || p.millis - shownAt_ < 100) return;
    shownAt_ = p.millis;
    line_.show("searching: " + std::to_string(p.keys) + " keys, " +
               std::to_string(p.millis / 1000) + "." + std::to_string(p.millis % 1000 / 100) +
               " s");
  }
  void clear() {
    if (line_.shown()) line_.clear();
  }

 private:
  ProgressLine line_;
  int64_t shownAt_ = 0;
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
  if (command_.top < 1) {
    problem("--top must be at least 1");
    return false;
  }
  if (!(command_.skipPercent >= 0 && command_.skipPercent <= 100)) {
    problem("--skip must be a percentage from 0 to 100");
    return false;
  }
  if (command_.order != "likely" && command_.order != "search") {
    problem("--order must be likely or search");
    return false;
  }
  if (command_.timeLimitSeconds &&
      !(std::isfinite(*command_.timeLimitSeconds) && *command_.timeLimitSeconds > 0)) {
    problem("--time-limit must be a positive number of seconds");
    return false;
  }
  if (!command_.cryptograms.empty() && !command_.file.empty()) {
    problem("give the cryptograms as arguments or with --file, not both");
    return false;
  }
  for (const std::string& pairs : command_.known) {
    std::string error;
    if (!addKnownLetters(pairs, &options_.known, &error)) {
      problem("--known: " + error);
      return false;
    }
  }
  options_.top = command_.top;
  options_.order = command_.order == "search" ? SolveOrder::kSearch : SolveOrder::kLikely;
  options_.skipFraction = command_.skipPercent / 100;
  if (command_.timeLimitSeconds) {
    options_.timeLimit = std::chrono::milliseconds(
        static_cast<int64_t>(std::min(*command_.timeLimitSeconds, 1e9) * 1000));
  }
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
  if (item.text.find_first_not_of(" \t\n\r\f") == std::string::npos) {
    without("the cryptogram is empty");
    return true;
  }
  if (options_.order == SolveOrder::kLikely && !loadModel()) return false;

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
    result = solve(item.text, tables_, model_.model.get(), options_);
  } catch (const std::bad_alloc&) {
    progress.clear();
    without("there is not enough memory for this cryptogram");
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
    for (const Solution& s : result.solutions) out_ << inCaseOf(item.text, s.text) << '\n';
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
  if (!result.complete && !command_.json && !environment_.errorIsTerminal) {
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

}  // namespace

int runSolve(const SolveCommand& command, std::istream& in, std::ostream& out, std::ostream& err,
             const FaceEnvironment& environment) {
  SolveRun run(command, out, err, environment);
  return run.run(in);
}

}  // namespace qb
