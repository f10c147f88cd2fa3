#include "command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "rank/association.h"
#include "rank/language_model.h"
#include "version.h"

namespace qb {

namespace {

// Where the association of words comes from, or that the ranking does
// without it.
void addWordNet(CLI::App& sub, WordNetChoice& wordnet) {
  sub.add_option("--wordnet", wordnet.dir,
                 "WordNet's folder, whose associations of words settle close calls of the ranking")
      ->type_name("DIR")
      ->capture_default_str();
  sub.add_flag("--no-wordnet", wordnet.off,
               "Rank by the word model alone, without WordNet's associations");
}

// The values are only read here; SolveRun checks them, as the web API
// checks its own (see request/solve_request.h).
void addSolve(CLI::App& app, SolveCommand& solve) {
  CLI::App* sub = app.add_subcommand(
      "solve", "Solve cryptograms: the arguments, the lines of --file, or else of standard input");
  SolveFields& fields = solve.fields;
  sub->add_option("cryptograms", solve.cryptograms, "Cryptograms, one an argument");
  sub->add_option("-f,--file", solve.file, "Read the cryptograms from FILE, one a line")
      ->type_name("FILE");
  sub->add_option("-n,--top", fields.top, "How many decodings to show for each")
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
  sub->add_option("-s,--skip", fields.skipPercent, "Share of words that may stay unmatched, in %")
      ->type_name("PERCENT")
      ->default_str("10");
  sub->add_option("-k,--known", fields.known,
                  "Letters already known, CIPHER=PLAIN[,CIPHER=PLAIN...]; may be repeated")
      ->type_name("PAIRS")
      ->allow_extra_args(false)
      ->take_all();
  sub->add_option("-t,--time-limit", fields.timeLimitSeconds,
                  "Stop each search after SECONDS and show the likeliest so far")
      ->type_name("SECONDS");
  sub->add_flag("--json", solve.json, "One JSON object per cryptogram, one a line");
  sub->add_option("-j,--jobs", solve.jobs,
                  "How many cryptograms to solve at once (default: one per core); the output "
                  "keeps the input's order")
      ->type_name("N")
      ->check(CLI::Range(1, 1024));
  sub->add_option("--model", solve.model, "The word model to rank with")
      ->type_name("FILE")
      ->capture_default_str();
  addWordNet(*sub, solve.wordnet);
  sub->add_option("--sentence-model", solve.sentenceModel,
                  "A GPT-2 model's folder (as the Hugging Face hub ships one), whose reading of "
                  "whole sentences settles close calls of the ranking as well")
      ->type_name("DIR");
  sub->add_flag("--no-sentence-model", solve.noSentenceModel, "Rank without a sentence model");
}

void addEncrypt(CLI::App& app, EncryptCommand& encrypt) {
  CLI::App* sub = app.add_subcommand(
      "encrypt",
      "Encipher sentences (the arguments, or else the lines of standard input) with "
      "random keys in which no letter stands for itself");
  sub->add_option("texts", encrypt.texts, "Sentences, one an argument");
  sub->add_option("--seed", encrypt.seed, "Make the keys repeatable")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  sub->add_flag("--json", encrypt.json, R"(Print {"text", "cryptogram", "key"} objects)");
}

void addServe(CLI::App& app, ServeCommand& serve) {
  CLI::App* sub = app.add_subcommand(
      "serve",
      "Serve a web page on which cryptograms are solved, and its JSON API, until "
      "Ctrl-C or SIGTERM");
  sub->add_option("-p,--port", serve.port, "The port to listen on; 0 takes any free port")
      ->type_name("N")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  sub->add_option("--host", serve.host,
                  "The address to listen on; the default is this machine only")
      ->type_name("ADDR")
      ->capture_default_str();
  sub->add_option("--model", serve.model, "The word model to rank with")
      ->type_name("FILE")
      ->capture_default_str();
  addWordNet(*sub, serve.wordnet);
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Solve cryptograms made with a simple substitution cipher. Without arguments, "
      "an interactive console.",
      "quillenbrooke");
  app.set_version_flag("--version", "quillenbrooke " QB_VERSION);
  app.require_subcommand(1);
  // An option given twice takes its last value, as most tools do; --known
  // gathers all of its values.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  CommandLine line;
  line.solve.model = defaultModelPath();
  line.serve.model = defaultModelPath();
  line.solve.wordnet.dir = defaultWordNetDir();
  line.serve.wordnet.dir = defaultWordNetDir();
  addSolve(app, line.solve);
  addEncrypt(app, line.encrypt);
  addServe(app, line.serve);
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
    // A word that names no subcommand is taken for a stray argument; say so.
    const bool unknownCommand = app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-';
    err << "quillenbrooke: "
        << (unknownCommand ? "unknown command " + std::string(argv[1]) : e.what())
        << " (see quillenbrooke --help)\n";
    line.exitStatus = kExitTrouble;
    return line;
  }
  line.command = app.got_subcommand("serve")   ? CommandLine::Command::kServe
                 : app.got_subcommand("solve") ? CommandLine::Command::kSolve
                                               : CommandLine::Command::kEncrypt;
  return line;
}

int runCommandLine(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const CommandLine line = parseCommandLine(argc, argv, std::cout, std::cerr);
  FaceEnvironment environment;
  environment.errorIsTerminal = isatty(STDERR_FILENO) != 0;
  environment.outputIsTerminal = isatty(STDOUT_FILENO) != 0;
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
  }
  return kExitTrouble;
}

}  // namespace qb
