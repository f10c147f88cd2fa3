#include "command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>

#include "faces/exit_status.h"
#include "scoring/association.h"
#include "scoring/language_model.h"
#include "version.h"

namespace qb {

namespace {

// A number as given, or NaN when the text is not one: the check that
// follows refuses it with the option's own message (request/solve_request.h).
double numberOrNan(const std::string& text) {
  double value = std::numeric_limits<double>::quiet_NaN();
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end ? value : std::numeric_limits<double>::quiet_NaN();
}

// A whole number from 0 to `most` as given in decimal, or none.
std::optional<uint64_t> wholeNumber(const std::string& text, uint64_t most) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end || value > most) return std::nullopt;
  return value;
}

// Values that the grammar takes as text and this file turns into numbers,
// so that a wrong one gets a message of the program's own.
struct RawNumbers {
  std::string jobs, seed, port;
};

void addWordLists(CLI::App& sub, WordListFiles& lists) {
  sub.add_option("--words", lists.words,
                 "The dictionary to match cipher words against, one upper-case word a line "
                 "(default: the built-in one)")
      ->type_name("FILE");
  sub.add_option("--contractions", lists.contractions,
                 "The contractions, one a line, without their apostrophes (default: the "
                 "built-in list)")
      ->type_name("FILE");
}

// Where the association of words comes from, or that the ranking does
// without it.
void addWordNet(CLI::App& sub, WordNetChoice& wordnet) {
  sub.add_option("--wordnet", wordnet.dir,
                 "WordNet's folder, whose associations of words settle close calls of the ranking")
      ->type_name("DIR")
      ->capture_default_str();
  // Independent of --wordnet: this sets only `off` and leaves `dir` as it is, so giving both
  // options is accepted.
  sub.add_flag("--no-wordnet", wordnet.off,
               "Rank by the word model alone, without WordNet's associations");
}

// The sentence model that settles close calls as well, or none.
void addSentenceModel(CLI::App& sub, std::string& nameOrFolder, bool& off) {
  sub.add_option("--sentence-model", nameOrFolder,
                 "A GPT-2 model, its folder (as the Hugging Face hub ships one) or its name in "
                 "the hub's cache (see fetch-model), whose reading of whole sentences settles "
                 "close calls of the ranking as well; without it, the default model where the "
                 "cache holds it")
      ->type_name("NAME|DIR");
  sub.add_flag("--no-sentence-model", off, "Rank without a sentence model, even a cached one");
}

// The values are only read here; SolveRun checks them, as the web API
// checks its own (see request/solve_request.h).
CLI::App* addSolve(CLI::App& app, SolveCommand& solve, RawNumbers& raw) {
  CLI::App* sub = app.add_subcommand(
      "solve", "Solve cryptograms: the arguments, the lines of --file, or else of standard input");
  SolveFields& fields = solve.fields;
  sub->add_option("cryptograms", solve.cryptograms, "Cryptograms, one an argument");
  sub->add_option("-f,--file", solve.file, "Read the cryptograms from FILE, one a line")
      ->type_name("FILE");
  sub->add_option_function<std::string>(
         "-n,--top", [&fields](const std::string& v) { fields.top = numberOrNan(v); },
         "How many decodings to show for each; with 1, plain output is one line per line of "
         "input")
      ->type_name("N")
      ->default_str(std::to_string(kCommandLineLimits.defaultTop));
  sub->add_option("--order", fields.order,
                  "likely: ranked by an English language model; search: fewest undecided "
                  "letters, in the search's order, as the console shows them")
      ->type_name("ORDER")
      ->capture_default_str();
  sub->add_option("--word-breaks", fields.wordBreaks,
                  "kept: the blanks part words; none: the letters run together or stand in "
                  "groups of five; auto: as the text's form says")
      ->type_name("READING")
      ->capture_default_str();
  sub->add_option_function<std::string>(
         "-s,--skip", [&fields](const std::string& v) { fields.skipPercent = numberOrNan(v); },
         "Share of words that may stay unmatched, in %")
      ->type_name("PERCENT")
      ->default_str("10");
  sub->add_option("-k,--known", fields.known,
                  "Letters already known, CIPHER=PLAIN[,CIPHER=PLAIN...]; may be repeated")
      ->type_name("PAIRS")
      ->allow_extra_args(false)
      ->take_all();
  sub->add_option_function<std::string>(
         "-t,--time-limit",
         [&fields](const std::string& v) { fields.timeLimitSeconds = numberOrNan(v); },
         "Stop each search after SECONDS and show the likeliest so far")
      ->type_name("SECONDS");
  sub->add_flag("--json", solve.json, "One JSON object per cryptogram, one a line");
  sub->add_flag("--show-key", solve.showKey,
                "Follow each decoding with a tab and its key: the plain letters of cipher "
                "letters A to Z, * where undecided");
  sub->add_option("-j,--jobs", raw.jobs,
                  "How many cryptograms to solve at once (default: one per core); the output "
                  "keeps the input's order")
      ->type_name("N");
  sub->add_option("--model", solve.model, "The word model to rank with")
      ->type_name("FILE")
      ->capture_default_str();
  addWordNet(*sub, solve.wordnet);
  addWordLists(*sub, solve.wordLists);
  addSentenceModel(*sub, solve.sentenceModel, solve.noSentenceModel);
  return sub;
}

CLI::App* addEncrypt(CLI::App& app, EncryptCommand& encrypt, RawNumbers& raw) {
  CLI::App* sub = app.add_subcommand(
      "encrypt",
      "Encipher sentences (the arguments, or else the lines of standard input) with "
      "random keys in which no letter stands for itself");
  sub->add_option("texts", encrypt.texts, "Sentences, one an argument");
  sub->add_option("--seed", raw.seed, "Make the keys repeatable")->type_name("N");
  sub->add_flag("--json", encrypt.json, R"(Print {"text", "cryptogram", "key"} objects)");
  return sub;
}

CLI::App* addServe(CLI::App& app, ServeCommand& serve, RawNumbers& raw) {
  CLI::App* sub = app.add_subcommand(
      "serve",
      "Serve a web page on which cryptograms are solved, and its JSON API, until "
      "Ctrl-C or SIGTERM");
  sub->add_option("-p,--port", raw.port, "The port to listen on; 0 takes any free port")
      ->type_name("N")
      ->default_str(std::to_string(serve.port));
  sub->add_option("--host", serve.host,
                  "The address to listen on; the default is this machine only")
      ->type_name("ADDR")
      ->capture_default_str();
  sub->add_option("--model", serve.model, "The word model to rank with")
      ->type_name("FILE")
      ->capture_default_str();
  addWordNet(*sub, serve.wordnet);
  addWordLists(*sub, serve.wordLists);
  addSentenceModel(*sub, serve.sentenceModel, serve.noSentenceModel);
  return sub;
}

CLI::App* addHelp(CLI::App& app, std::string& command) {
  CLI::App* sub = app.add_subcommand("help", "Show the help of the program or of a subcommand");
  sub->add_option("command", command, "The subcommand");
  return sub;
}

constexpr uint64_t kMostJobs = 1024;
constexpr uint64_t kMostPort = 65535;

// The numbers given as text, checked; what is wrong, or "".
std::string takeNumbers(const RawNumbers& raw, CommandLine& line) {
  if (!raw.jobs.empty()) {
    const std::optional<uint64_t> jobs = wholeNumber(raw.jobs, kMostJobs);
    if (!jobs || *jobs == 0) {
      return "--jobs must be a whole number from 1 to " + std::to_string(kMostJobs);
    }
    line.solve.jobs = *jobs;
  }
  if (!raw.seed.empty()) {
    line.encrypt.seed = wholeNumber(raw.seed, std::numeric_limits<uint64_t>::max());
    if (!line.encrypt.seed) return "--seed must be a whole number from 0 to 2^64 - 1";
  }
  if (!raw.port.empty()) {
    const std::optional<uint64_t> port = wholeNumber(raw.port, kMostPort);
    if (!port) return "--port must be a whole number from 0 to " + std::to_string(kMostPort);
    line.serve.port = static_cast<int>(*port);
  }
  return "";
}

// What CLI11 found wrong, in the program's words: the option or argument
// at fault, named as given.
std::string parseProblem(const CLI::ParseError& e, const CLI::App& where, int argc, char** argv) {
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::vector<std::string> extra = where.remaining();
    if (extra.empty()) extra = where.get_parent() ? where.get_parent()->remaining() : extra;
    if (!extra.empty()) {
      return (extra[0].starts_with("-") ? "unknown option " : "unexpected argument ") + extra[0];
    }
  }
  if (where.get_parent() == nullptr && argc > 1) {
    const std::string first = argv[1];
    return (first.starts_with("-") ? "unknown option " : "unknown command ") + first;
  }
  std::string what = e.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && what.starts_with("-")) {
    return what.substr(0, what.find(':')) + " needs a value";
  }
  if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z') what[0] = static_cast<char>(what[0] + 32);
  return what;
}

CLI::App* addFetchModel(CLI::App& app, FetchModelCommand& fetch) {
  CLI::App* sub = app.add_subcommand(
      "fetch-model",
      "Fetch a sentence model from the Hugging Face hub into its cache and print its folder");
  sub->add_option("name", fetch.name, "The model's name on the hub, ORG/NAME")
      ->type_name("NAME")
      ->capture_default_str();
  return sub;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Solve cryptograms made with a simple substitution cipher. Without arguments, "
      "an interactive console.",
      "quillenbrooke");
  app.set_version_flag("--version", "quillenbrooke " QB_VERSION);
  app.require_subcommand(1);
  app.footer(
      "'quillenbrooke help COMMAND' or 'quillenbrooke COMMAND --help' shows a subcommand's "
      "options; 'man quillenbrooke' tells everything.");
  // An option given twice takes its last value, as most tools do; --known
  // gathers all of its values.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  CommandLine line;
  line.solve.model = defaultModelPath();
  line.serve.model = defaultModelPath();
  line.solve.wordnet.dir = defaultWordNetDir();
  line.serve.wordnet.dir = defaultWordNetDir();
  RawNumbers raw;
  std::string helpFor;
  const std::vector<std::pair<CLI::App*, CommandLine::Command>> commands = {
      {addSolve(app, line.solve, raw), CommandLine::Command::kSolve},
      {addEncrypt(app, line.encrypt, raw), CommandLine::Command::kEncrypt},
      {addServe(app, line.serve, raw), CommandLine::Command::kServe},
      {addFetchModel(app, line.fetchModel), CommandLine::Command::kFetchModel},
  };
  CLI::App* help = addHelp(app, helpFor);

  // The subcommand that was named, or the program itself.
  auto named = [&]() -> const CLI::App& {
    const std::vector<CLI::App*> got = app.get_subcommands();
    return got.empty() ? app : *got.front();
  };
  auto refuse = [&](const std::string& problem, const CLI::App& where) {
    err << kProgramPrefix
        << usageError(problem, where.get_parent() == nullptr ? "" : where.get_name()) << '\n';
    line.exitStatus = kExitTrouble;
    return line;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    line.exitStatus = app.exit(e, out, err);
    return line;
  } catch (const CLI::CallForAllHelp& e) {
    line.exitStatus = app.exit(e, out, err);
    return line;
  } catch (const CLI::CallForVersion& e) {
    line.exitStatus = app.exit(e, out, err);
    return line;
  } catch (const CLI::ParseError& e) {
    return refuse(parseProblem(e, named(), argc, argv), named());
  }
  if (app.got_subcommand(help)) {
    // As --help has it; app.help() would give the help subcommand's own.
    if (helpFor.empty()) {
      out << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
      return line;
    }
    for (const auto& [sub, command] : commands) {
      if (sub->get_name() == helpFor) {
        out << sub->help(app.get_name());
        return line;
      }
    }
    return refuse("unknown command " + helpFor, app);
  }
  if (const std::string problem = takeNumbers(raw, line); !problem.empty()) {
    return refuse(problem, named());
  }
  for (const auto& [sub, command] : commands) {
    if (app.got_subcommand(sub)) line.command = command;
  }
  return line;
}

int runCommandLine(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const CommandLine line = parseCommandLine(argc, argv, std::cout, std::cerr);
  FaceEnvironment environment;
  environment.errorIsTerminal = isatty(STDERR_FILENO) != 0;
  environment.outputIsTerminal = isatty(STDOUT_FILENO) != 0;
  environment.inputIsTerminal = isatty(STDIN_FILENO) != 0;
  environment.catchInterrupts = true;
  environment.inputDescriptor = STDIN_FILENO;
  switch (line.command) {
    case CommandLine::Command::kNone:
      return line.exitStatus;
    case CommandLine::Command::kServe:
      return runServe(line.serve, std::cout, std::cerr);
    case CommandLine::Command::kSolve:
      return runSolve(line.solve, std::cin, std::cout, std::cerr, environment);
    case CommandLine::Command::kEncrypt:
      return runEncrypt(line.encrypt, std::cin, std::cout, std::cerr);
    case CommandLine::Command::kFetchModel:
      return runFetchModel(line.fetchModel, hubSettingsFromEnvironment(), std::cout, std::cerr,
                           environment.errorIsTerminal);
  }
  return kExitTrouble;
}

}  // namespace qb
