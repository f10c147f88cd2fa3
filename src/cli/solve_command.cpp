#include "cli/solve_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

#include "base/line_reader.h"
#include "base/mutex.h"
#include "cli/descriptor_input.h"
#include "cli/ordered_jobs.h"
#include "engine/engine.h"
#include "pipeline/solve.h"
#include "pipeline/solve_either.h"
#include "pipeline/solve_pipeline.h"
#include "pipeline/solve_resources.h"
#include "request/list_leads.h"
#include "request/solve_json.h"
#include "scoring/language_model.h"
#include "search/thread_budget.h"
#include "terminal/interrupt_scope.h"
#include "terminal/progress_line.h"
#include "terminal/progress_throttle.h"
#include "words/cipher_words.h"
#include "words/letter_case.h"

namespace qb {

namespace {

// Results a worker may finish ahead of the one the output waits for.
constexpr size_t kResultsPerWorker = 256;

// One cryptogram to solve, or a line that could not be taken.
struct Item {
  std::string where;  // "argument 2", "line 7": for messages
  size_t line = 0;    // its line number when read from a stream
  bool tooLong = false;
  std::string text;
  bool blank = false;  // a blank line, kept for its place in the output
};

// The cryptograms in turn: the arguments, or the lines of a stream, blank
// ones passed over unless they keep their places.
class Cryptograms {
 public:
  explicit Cryptograms(const std::vector<std::string>& arguments) : arguments_(&arguments) {}
  Cryptograms(std::istream& in, bool keepBlank)
      : reader_(std::make_unique<LineReader>(in.rdbuf())), keepBlank_(keepBlank) {}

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
      const bool blank = status != LineStatus::kTooLong && isBlankText(line);
      if (!blank || keepBlank_) {
        return Item{"line " + std::to_string(index_), index_, status == LineStatus::kTooLong,
                    std::move(line), blank};
      }
    }
  }

 private:
  const std::vector<std::string>* arguments_ = nullptr;
  std::unique_ptr<LineReader> reader_;
  bool keepBlank_ = false;
  size_t index_ = 0;
};

// When a search has run long enough for its progress to be shown again on a
// terminal's standard error, and what to show.
class ProgressPace {
 public:
  std::optional<std::string> due(const SolveProgress& p) {
    if (!throttle_.due(std::chrono::milliseconds(p.millis))) return std::nullopt;
    return "searching: " + std::to_string(p.keys) + " keys, " + std::to_string(p.millis / 1000) +
           "." + std::to_string(p.millis % 1000 / 100) + " s";
  }

 private:
  ProgressThrottle throttle_;
};

// Whether an item is a cryptogram to search: not a line too long, nor blank.
bool isSearched(const Item& item) {
  return !item.tooLong && !item.blank && textProblem(item.text, "cryptogram", SIZE_MAX).empty();
}

bool hasLetters(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// What solving one item came to, kept until its turn to be written.
struct Outcome {
  bool skipped = false;  // never searched: Ctrl-C came first
  std::string without;   // why there is no result, when there is none
  std::string noModel;   // why the model, loaded meanwhile, could not be had
  SolveResult result;
};

// Items are read on the calling thread and solved by up to `jobs` worker
// threads (see ordered_jobs.h); each outcome is written in input order, so
// the output is that of one search at a time. On a terminal, standard
// error shows the progress of the search that the output waits for.
class SolveRun {
 public:
  SolveRun(const SolveCommand& command, std::ostream& out, std::ostream& err,
           const FaceEnvironment& environment)
      : command_(command), out_(out), err_(err), environment_(environment), line_(err) {}

  int run(std::istream& in);

 private:
  // Checks the options and opens the engine; false after saying what is
  // wrong.
  bool prepare();
  // Opens the cryptograms to solve; null after saying what is wrong.
  std::unique_ptr<Cryptograms> open(std::istream& in);
  // Solves item `number`; runs on a worker thread.
  Outcome solveOne(const Item& item, size_t number);
  // Writes an outcome in its turn; false when the run must end at once
  // (exit_ says how).
  bool write(const Item& item, const Outcome& outcome);
  // Lends the ranked solves their resources, once; false (the error kept
  // in modelTrouble_) when the model cannot be had. Searches go on while it
  // loads.
  bool lendRanked();
  // A solve's sink: its progress on a terminal's standard error while the
  // output waits for it, its result into the outcome.
  class Writer : public SolveSink {
   public:
    Writer(SolveRun& run, size_t number, Outcome& outcome)
        : run_(run), number_(number), outcome_(outcome) {}
    [[nodiscard]] bool wantsProgress() const override { return run_.environment_.errorIsTerminal; }
    void progress(const SolveProgress& p) override {
      if (run_.jobs_->next() != number_) return;  // another search holds the output up
      if (const std::optional<std::string> text = pace_.due(p)) {
        MutexLock lock(run_.errMutex_);
        run_.line_.show(*text);
      }
    }
    void ended(SolveResult result) override {
      if (!result.status.ok()) outcome_.noModel = result.status.message();
      outcome_.result = std::move(result);
    }

   private:
    SolveRun& run_;
    const size_t number_;
    Outcome& outcome_;
    ProgressPace pace_;
  };
  void problem(const std::string& message) { err_ << kProgramPrefix << message << '\n'; }
  // Plain output with one decoding wanted: one line per line of input.
  [[nodiscard]] bool lineForLine() const { return !command_.json && options_.top == 1; }
  // Cryptograms solved at once.
  [[nodiscard]] size_t workers() const {
    return command_.jobs > 0 ? command_.jobs : availableCores();
  }
  // The block of one cryptogram in plain output starts after a blank line;
  // line for line, it is one line and nothing parts it.
  void startBlock() {
    if (!command_.json && !lineForLine() && blocks_++ > 0) out_ << '\n';
  }
  // Why a searched cryptogram got no decoding, and what may help.
  [[nodiscard]] std::string noDecoding(const Item& item, const SolveResult& result) const;
  // On a terminal, after the first close call made without a sentence
  // model where none is cached: how to fetch one.
  void tellOfSentenceModel(const SolveResult& result);

  const SolveCommand& command_;
  std::ostream& out_;
  std::ostream& err_;
  const FaceEnvironment environment_;
  SolveOptions options_;
  std::unique_ptr<Engine> engine_;
  // What the solves read: plain_ those that need no model, ranked_ the
  // others, lent before the first of them is handed to a worker.
  SolveResources plain_;
  SolveResources ranked_;
  bool rankedLent_ = false;
  Status modelTrouble_;  // why the model cannot be had, when a cryptogram needs it
  std::string noModel_;  // why the model failed while loading, as a solve met it
  bool toldOfSentenceModel_ = false;
  const std::atomic<bool>* interrupted_ = nullptr;
  std::unique_ptr<DescriptorInput> standardInput_;
  std::unique_ptr<std::istream> standardInputStream_;
  std::ifstream file_;
  // The jobs and the standard error they share: progress lines and writes
  // take errMutex_.
  OrderedJobs* jobs_ = nullptr;
  Mutex errMutex_;
  ProgressLine line_ GUARDED_BY(errMutex_);
  // Written only by write(), one call at a time.
  size_t blocks_ = 0;
  bool anyWithout_ = false;
  int exit_ = kExitFound;
};

bool SolveRun::prepare() {
  if (const Status checked = checkSolveCommand(command_, &options_); !checked.ok()) {
    problem(usageError(checked.message(), "solve"));
    return false;
  }
  const bool ranked = options_.order == SolveOrder::kLikely;
  EngineOptions engine;
  engine.wordLists = command_.wordLists;
  // A ranked run needs the model: it loads on a thread of its own while the
  // word lists load. A failure is told only once a cryptogram needs it.
  engine.modelLoading = ranked ? ModelLoading::kInBackground : ModelLoading::kNever;
  engine.modelPath = command_.model;
  engine.wordnet = command_.wordnet;
  engine.sentenceModel = {command_.sentenceModel, command_.noSentenceModel || !ranked};
  // The searches' own threads and their helpers share the cores; a helper
  // runs when fewer searches than cores do.
  engine.threads = std::max(workers(), availableCores());
  if (const Status s = Engine::open(engine, &engine_); !s.ok()) {
    problem(s.message());
    return false;
  }
  if (const Status s = engine_->lend(false, &plain_); !s.ok()) {
    problem(s.message());
    return false;
  }
  return true;
}

bool SolveRun::lendRanked() {
  if (!rankedLent_ && modelTrouble_.ok()) {
    modelTrouble_ = engine_->lend(true, &ranked_);
    rankedLent_ = modelTrouble_.ok();
  }
  return rankedLent_;
}

Outcome SolveRun::solveOne(const Item& item, size_t number) {
  Outcome outcome;
  if (item.blank) return outcome;
  if (!isSearched(item)) {
    outcome.without =
        item.tooLong ? lineTooLongReason() : textProblem(item.text, "cryptogram", SIZE_MAX);
    return outcome;
  }
  if (interrupted_ && interrupted_->load()) {
    outcome.skipped = true;
    return outcome;
  }
  const SolveResources& resources = needsModel(item.text, options_) ? ranked_ : plain_;
  Writer writer(*this, number, outcome);
  const ThreadBudgetHold thread(*resources.threads);
  try {
    solveRequest({item.text, options_}, resources, writer);
  } catch (const std::bad_alloc&) {
    outcome.result = SolveResult{};
    outcome.without = kNotEnoughMemory;
  } catch (const std::exception& e) {
    // WordNet's files failing as they are read, say: the ranking cannot go
    // on, and the run ends as it does without a model.
    outcome.result = SolveResult{};
    outcome.noModel = e.what();
  }
  return outcome;
}

std::string SolveRun::noDecoding(const Item& item, const SolveResult& result) const {
  if (!hasLetters(item.text)) return "no decoding: the cryptogram has no letters";
  if (!result.complete) return "no decoding found before the time limit";
  if (result.breaksKept && options_.skipFraction < 1) {
    return "no decoding; a higher --skip lets more words stay unmatched (names, rare words)";
  }
  return "no decoding";
}

bool SolveRun::write(const Item& item, const Outcome& outcome) {
  if (outcome.skipped) {
    exit_ = kExitInterrupted;
    return false;
  }
  if (!outcome.noModel.empty()) {
    noModel_ = outcome.noModel;
    return false;
  }
  MutexLock lock(errMutex_);
  if (line_.shown()) line_.clear();
  if (item.blank) {
    out_ << '\n';
    out_.flush();
    return true;
  }
  if (!outcome.without.empty()) {
    anyWithout_ = true;
    problem(item.where + ": " + outcome.without);
    if (command_.json) {
      nlohmann::ordered_json object;
      if (item.tooLong) {
        object["line"] = item.line;
      } else {
        object["cryptogram"] = item.text;
      }
      object["error"] = outcome.without;
      out_ << jsonLine(object) << '\n';
    } else if (lineForLine()) {
      out_ << '\n';
    } else {
      startBlock();
    }
    out_.flush();
    return true;
  }
  const SolveResult& result = outcome.result;
  if (command_.json) {
    out_ << jsonLine(solveJson(item.text, result)) << '\n';
  } else {
    startBlock();
    if (result.solutions.empty() && lineForLine()) out_ << '\n';
    for (const Solution& s : result.solutions) {
      out_ << inCaseOf(item.text, s.text, result.breaksKept);
      if (command_.showKey) out_ << '\t' << s.key;
      out_ << '\n';
    }
    const std::optional<Confidence> confidence = listLeads(item.text, result).confidence;
    if (environment_.outputIsTerminal && confidence && confidence->close) {
      out_ << kCloseCallMark << '\n';
    }
  }
  out_.flush();
  if (environment_.errorIsTerminal) {
    err_ << result.keys << (result.keys == 1 ? " key, " : " keys, ") << result.millis << " ms"
         << (result.complete ? "" : ", incomplete") << '\n';
    if (const std::string how = answerMethodText(result); !how.empty()) err_ << how << '\n';
  }
  tellOfSentenceModel(result);
  if (result.cancelled) {
    exit_ = kExitInterrupted;
    return false;
  }
  if (result.solutions.empty()) {
    anyWithout_ = true;
    problem(item.where + ": " + noDecoding(item, result));
  } else if (result.fewLetters && !command_.json && !environment_.errorIsTerminal) {
    problem(item.where + ": too few letters to tell one answer; these are the likeliest");
  } else if (!result.complete && !command_.json && !environment_.errorIsTerminal) {
    problem(item.where + ": stopped at the time limit; these are the likeliest found so far");
  }
  return true;
}

void SolveRun::tellOfSentenceModel(const SolveResult& result) {
  if (toldOfSentenceModel_ || !environment_.errorIsTerminal || !engine_->sentenceModelMissing() ||
      !result.confidence || !result.confidence->close) {
    return;
  }
  toldOfSentenceModel_ = true;
  problem(kFetchSentenceModelHint);
}

std::unique_ptr<Cryptograms> SolveRun::open(std::istream& in) {
  if (!command_.cryptograms.empty()) return std::make_unique<Cryptograms>(command_.cryptograms);
  if (!command_.file.empty()) {
    std::error_code error;
    if (std::filesystem::is_directory(command_.file, error)) {
      problem("cannot read " + command_.file + ": " +
              std::make_error_code(std::errc::is_a_directory).message());
      return nullptr;
    }
    file_.open(command_.file, std::ios::binary);
    if (!file_) {
      problem("cannot read " + command_.file + ": " + std::strerror(errno));
      return nullptr;
    }
    return std::make_unique<Cryptograms>(file_, lineForLine());
  }
  if (environment_.inputIsTerminal) {
    problem("reading cryptograms from standard input, one a line, until end of input (Ctrl-D)");
  }
  if (environment_.inputDescriptor >= 0) {
    standardInput_ = std::make_unique<DescriptorInput>(environment_.inputDescriptor, interrupted_);
    standardInputStream_ = std::make_unique<std::istream>(standardInput_.get());
    return std::make_unique<Cryptograms>(*standardInputStream_, lineForLine());
  }
  return std::make_unique<Cryptograms>(in, lineForLine());
}

int SolveRun::run(std::istream& in) {
  if (!prepare()) return kExitTrouble;
  // One scope for the whole run: Ctrl-C stops every search at once and ends
  // a wait for input.
  std::optional<InterruptScope> interrupts;
  if (environment_.catchInterrupts) {
    interrupts.emplace();
    interrupted_ = interrupts->flag();
    options_.cancel = interrupted_;
  }
  const std::unique_ptr<Cryptograms> cryptograms = open(in);
  if (!cryptograms) return kExitTrouble;

  bool modelTrouble = false;
  {
    // Room for many results per worker behind one slow search: a result is
    // a few lines, and a quotation that takes a second holds up hundreds
    // that take milliseconds, which would otherwise leave the other workers
    // idle until it ends.
    OrderedJobs jobs(workers(), kResultsPerWorker * workers());
    jobs_ = &jobs;
    for (size_t number = 0;; ++number) {
      std::optional<Item> next = cryptograms->next();
      if (!next || (interrupted_ && interrupted_->load())) break;
      if (isSearched(*next) && needsModel(next->text, options_) && !lendRanked()) {
        modelTrouble = true;
        break;
      }
      auto item = std::make_shared<const Item>(std::move(*next));
      const bool taken = jobs.add([this, item, number]() -> OrderedJobs::Delivery {
        auto outcome = std::make_shared<const Outcome>(solveOne(*item, number));
        return [this, item, outcome] { return write(*item, *outcome); };
      });
      if (!taken) break;
    }
    jobs.finish();
  }
  const Status prepared = engine_->finishPreparing();
  if (modelTrouble || !noModel_.empty()) {
    problem(modelTrouble ? modelTrouble_.message() : noModel_);
    return kExitTrouble;
  }
  if (!prepared.ok()) problem(prepared.message());
  if (exit_ == kExitInterrupted || (interrupted_ && interrupted_->load())) {
    return kExitInterrupted;
  }
  return anyWithout_ ? kExitNone : kExitFound;
}

constexpr SolveFieldNames kOptionNames{"--top",   "--order",      "--skip",
                                       "--known", "--time-limit", "--word-breaks"};

}  // namespace

Status checkSolveCommand(const SolveCommand& command, SolveOptions* options) {
  if (!command.cryptograms.empty() && !command.file.empty()) {
    return Status::InvalidArgument("give the cryptograms as arguments or with --file, not both");
  }
  Status checked = checkSolveFields(command.fields, kCommandLineLimits, kOptionNames, options);
  if (checked.ok() && options->order == SolveOrder::kSearch) {
    if (options->wordBreaks == WordBreaks::kNone) {
      return Status::InvalidArgument(
          "--order search reads the word breaks as written; it cannot take --word-breaks none");
    }
    options->wordBreaks = WordBreaks::kKept;
  }
  return checked;
}

int runSolve(const SolveCommand& command, std::istream& in, std::ostream& out, std::ostream& err,
             const FaceEnvironment& environment) {
  SolveRun run(command, out, err, environment);
  return run.run(in);
}

}  // namespace qb
