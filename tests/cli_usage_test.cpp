// End-to-end: the command line as people use it: its usage errors, its
// help, plain output that pipes line for line, the key beside a decoding,
// what ordered the decodings, and word lists of one's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "faces/exit_status.h"
#include "tests/process.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

const std::string kFail = "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.";
const std::string kFuture = "W CRGRI ABWCU ZX ABR XTATIR";
// No key matches every word, and --skip 0 lets none stay unmatched: in the
// search's order there is no decoding; a ranked solve widens the share.
const std::string kNoDecoding = "QQQQQQQQQQQQQQQQ";

ProgramRun quillenbrooke(const std::vector<std::string>& arguments, const std::string& input = "") {
  static const TempFolder folder;
  return runCommand(QB_PROGRAM_PATH, arguments, folder.path().string(), input);
}

TEST(CommandLineUsage, EveryUsageErrorIsOneLineOfTheProgramsOwnWithStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // after "quillenbrooke: "
  };
  const std::string solveHelp = "; see 'quillenbrooke solve --help'";
  const std::string programHelp = "; see 'quillenbrooke --help'";
  const Case cases[] = {
      {{"--frob"}, "unknown option --frob" + programHelp},
      {{"frobnicate"}, "unknown command frobnicate" + programHelp},
      {{"help", "frobnicate"}, "unknown command frobnicate" + programHelp},
      {{"solve", "--frob", kFail}, "unknown option --frob" + solveHelp},
      {{"solve", "--top", "abc", kFail},
       "--top must be a whole number from 1 to 10000" + solveHelp},
      {{"solve", "--top", "0", kFail}, "--top must be a whole number from 1 to 10000" + solveHelp},
      {{"solve", kFail, "--top"}, "--top needs a value" + solveHelp},
      {{"solve", "--skip", "ten", kFail},
       "--skip must be a number from 0 to 100 (a percentage)" + solveHelp},
      {{"solve", "--time-limit", "soon", kFail},
       "--time-limit must be a number of seconds above 0" + solveHelp},
      {{"solve", "--order", "alphabetical", kFail}, "--order must be likely or search" + solveHelp},
      {{"solve", "--word-breaks", "some", kFail},
       "--word-breaks must be auto, kept or none" + solveHelp},
      {{"solve", "--order", "search", "--word-breaks", "none", kFail},
       "--order search reads the word breaks as written; it cannot take --word-breaks none" +
           solveHelp},
      {{"solve", "--known", "QE", kFail},
       "--known: malformed pair \"QE\": expected CIPHER=PLAIN, such as Q=E" + solveHelp},
      {{"solve", "--jobs", "two", kFail},
       "--jobs must be a whole number from 1 to 1024" + solveHelp},
      {{"solve", "--jobs", "0", kFail}, "--jobs must be a whole number from 1 to 1024" + solveHelp},
      {{"solve", "--file", "x", kFail},
       "give the cryptograms as arguments or with --file, not both" + solveHelp},
      {{"encrypt", "--seed", "-1", "x"},
       "--seed must be a whole number from 0 to 2^64 - 1; see 'quillenbrooke encrypt --help'"},
      {{"encrypt", "--frob", "x"}, "unknown option --frob; see 'quillenbrooke encrypt --help'"},
      {{"serve", "--port", "65536"},
       "--port must be a whole number from 0 to 65535; see 'quillenbrooke serve --help'"},
      {{"serve", "now"}, "unexpected argument now; see 'quillenbrooke serve --help'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    const ProgramRun run = quillenbrooke(c.arguments);
    EXPECT_EQ(run.exitStatus, kExitTrouble) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(run.err, std::string(kProgramPrefix) + c.message + "\n") << shown;
  }
}

TEST(CommandLineUsage, HelpIsWherePeopleLookForIt) {
  const ProgramRun program = quillenbrooke({"--help"});
  EXPECT_EQ(program.exitStatus, 0);
  EXPECT_NE(program.out.find("help COMMAND"), std::string::npos) << program.out;
  const ProgramRun help = quillenbrooke({"help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out, program.out);
  for (const std::string command : {"solve", "encrypt", "serve"}) {
    const ProgramRun asked = quillenbrooke({"help", command});
    const ProgramRun flag = quillenbrooke({command, "--help"});
    EXPECT_EQ(asked.exitStatus, 0) << command;
    EXPECT_EQ(asked.out, flag.out) << command;
    EXPECT_NE(asked.out.find("Usage: quillenbrooke " + command), std::string::npos) << asked.out;
  }
}

// With --top 1, plain output is one line per line of input, in its order:
// `paste input answers` lines up.
TEST(CommandLineUsage, OneDecodingAskedPipesLineForLine) {
  const TempFolder folder;
  const std::string input = kFail + "\n\n   \n1234 !?\n" + kNoDecoding + "\r\n" + kFuture + "\n";
  folder.write("puzzles.txt", input);
  const ProgramRun counted = runCommand(
      "/bin/sh",
      {"-c", std::string(QB_PROGRAM_PATH) +
                 " solve --skip 0 --top 1 --file puzzles.txt | wc -l; wc -l < puzzles.txt"},
      folder.path().string());
  const std::vector<std::string> counts = textLines(counted.out);
  ASSERT_EQ(counts.size(), 2u) << counted.out << counted.err;
  EXPECT_EQ(std::stoi(counts[0]), std::stoi(counts[1]));
  EXPECT_EQ(std::stoi(counts[1]), 6);

  const ProgramRun run =
      runCommand(QB_PROGRAM_PATH, {"solve", "--skip", "0", "--top", "1", "--file", "puzzles.txt"},
                 folder.path().string());
  EXPECT_EQ(run.exitStatus, kExitNone);
  // A ranked solve answers every text with a letter, widening the share
  // where nothing fits; the line without letters stays empty.
  const std::vector<std::string> lines = textLines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;
  EXPECT_EQ(lines[0], "THE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY.");
  EXPECT_EQ(lines[1] + lines[2] + lines[3], "");
  EXPECT_EQ(lines[4].size(), kNoDecoding.size());
  EXPECT_EQ(lines[5], "I NEVER THINK OF THE FUTURE");
  // Standard error is no terminal here: each cryptogram without a decoding
  // still gets its line, with what may help where something can.
  EXPECT_EQ(run.err, "quillenbrooke: line 4: no decoding: the cryptogram has no letters\n");
  const ProgramRun searched = runCommand(
      QB_PROGRAM_PATH,
      {"solve", "--order", "search", "--skip", "0", "--top", "1", "--file", "puzzles.txt"},
      folder.path().string());
  EXPECT_EQ(textLines(searched.out).size(), 6u) << searched.out;
  EXPECT_NE(searched.err.find("quillenbrooke: line 5: no decoding; a higher --skip lets more words "
                              "stay unmatched (names, rare words)\n"),
            std::string::npos)
      << searched.err;
  // Arguments, standard input and jobs alike.
  const ProgramRun piped = quillenbrooke({"solve", "--top", "1", "--jobs", "3"}, input);
  EXPECT_EQ(textLines(piped.out).size(), 6u) << piped.out;
  const ProgramRun arguments = quillenbrooke(
      {"solve", "--order", "search", "--skip", "0", "--top", "1", "", kNoDecoding, kFuture});
  EXPECT_EQ(textLines(arguments.out).size(), 3u) << arguments.out;
  EXPECT_EQ(arguments.out.substr(0, 2), "\n\n");
  // With more decodings, a blank line parts the cryptograms, and blank
  // lines of input are passed over.
  const ProgramRun groups = quillenbrooke({"solve", "--top", "2"}, kFail + "\n\n" + kFuture + "\n");
  const std::vector<std::string> shown = textLines(groups.out);
  ASSERT_EQ(shown.size(), 5u) << groups.out;
  EXPECT_EQ(shown[2], "");
}

TEST(CommandLineUsage, TheKeyFollowsEachDecodingWhenAsked) {
  const ProgramRun run = quillenbrooke({"solve", "--top", "2", "--show-key", kFuture});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> shown = textLines(run.out);
  ASSERT_EQ(shown.size(), 2u) << run.out;
  EXPECT_EQ(shown[0], "I NEVER THINK OF THE FUTURE\tTHN***V*R********E*UK*IF*O");
  const ProgramRun json = quillenbrooke({"solve", "--json", "--top", "2", kFuture});
  const nlohmann::json object = nlohmann::json::parse(json.out);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(shown[i].substr(shown[i].find('\t') + 1), object["solutions"][i]["key"]) << i;
  }
}

// A close call settled by the whole sentence puts a decoding of a lower
// 3-gram score first; its rank says why.
TEST(CommandLineUsage, EachDecodingCarriesWhatOrderedIt) {
  const std::string hardToFail =
      "DI DH CMXG IV LMDT, JEI DI DH OVXHQ KQPQX IV CMPQ IXDQG IV HEZZQQG.";
  // The association's order, without a sentence model's.
  const ProgramRun run =
      quillenbrooke({"solve", "--json", "--top", "5", "--no-sentence-model", hardToFail});
  const nlohmann::json solutions = nlohmann::json::parse(run.out)["solutions"];
  ASSERT_EQ(solutions.size(), 5u) << run.out;
  EXPECT_EQ(solutions[0]["text"],
            "IT IS HARD TO FAIL, BUT IT IS WORSE NEVER TO HAVE TRIED TO SUCCEED.");
  EXPECT_LT(solutions[0]["score"].get<double>(), solutions[1]["score"].get<double>());
  for (size_t i = 0; i + 1 < solutions.size(); ++i) {
    EXPECT_GE(solutions[i]["rank"].get<double>(), solutions[i + 1]["rank"].get<double>()) << i;
  }
  // Without WordNet, or in the search's order, nothing else orders them.
  const ProgramRun alone =
      quillenbrooke({"solve", "--json", "--no-wordnet", "--no-sentence-model", hardToFail});
  const nlohmann::json byScore = nlohmann::json::parse(alone.out);
  for (const auto& s : byScore["solutions"]) {
    EXPECT_EQ(s["rank"], s["score"]);
  }
  const ProgramRun search = quillenbrooke({"solve", "--json", "--order", "search", kFuture});
  EXPECT_TRUE(nlohmann::json::parse(search.out)["solutions"][0]["rank"].is_null()) << search.out;
}

// The search's order reads the word breaks as written, as the console
// does: one run of letters is one word.
TEST(CommandLineUsage, TheSearchOrderReadsWordBreaksAsWritten) {
  const ProgramRun run = quillenbrooke(
      {"solve", "--json", "--skip", "0", "--order", "search", "ABCDEFGHIJKLMNOPQRSTUVWXYZA"});
  EXPECT_EQ(run.exitStatus, kExitNone) << run.err;
  const nlohmann::json object = nlohmann::json::parse(run.out);
  EXPECT_EQ(object["wordBreaks"], "kept");
  EXPECT_TRUE(object["solutions"].empty());
  EXPECT_EQ(run.err,
            "quillenbrooke: argument 1: no decoding; a higher --skip lets more words stay "
            "unmatched (names, rare words)\n");
}

TEST(CommandLineUsage, WordListsOfOnesOwn) {
  const TempFolder folder;
  folder.write("words.txt", "CAT\r\nDOG\r\n");
  folder.write("contractions.txt", "isnt\n");
  folder.write("lower.txt", "CAT\ndog\n");
  folder.write("empty.txt", "");
  folder.write("blank.txt", "CAT\n\nDOG\n");
  const std::string dir = folder.path().string();
  const ProgramRun own = runCommand(
      QB_PROGRAM_PATH, {"solve", "--order", "search", "--words", "words.txt", "XYZ"}, dir);
  EXPECT_EQ(own.exitStatus, 0) << own.err;
  EXPECT_EQ(own.out, "CAT\nDOG\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case refused[] = {
      {{"--words", "lower.txt"},
       "lower.txt: line 2 is not a word of capital letters A to Z and apostrophes"},
      {{"--words", "empty.txt"}, "empty.txt: it holds no entries"},
      {{"--words", "blank.txt"}, "blank.txt: line 2 is empty"},
      {{"--words", "missing.txt"}, "cannot read missing.txt: No such file or directory"},
      {{"--words", "."}, "cannot read .: Is a directory"},
      {{"--contractions", "blank.txt"}, "blank.txt: line 2 is empty"},
  };
  for (const Case& c : refused) {
    std::vector<std::string> arguments = {"solve", "--order", "search"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("XYZ");
    const ProgramRun run = runCommand(QB_PROGRAM_PATH, arguments, dir);
    EXPECT_EQ(run.exitStatus, kExitTrouble) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(kProgramPrefix) + c.message + "\n");
    arguments = {"serve", "--port", "0"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun serve = runCommand(QB_PROGRAM_PATH, arguments, dir);
    EXPECT_EQ(serve.exitStatus, kExitTrouble) << c.message;
    EXPECT_EQ(serve.err, std::string(kProgramPrefix) + c.message + "\n");
  }
  // A final.txt in the working folder is the console's; solve keeps to its
  // own list.
  folder.write("final.txt", "CAT\r\n");
  const ProgramRun there =
      runCommand(QB_PROGRAM_PATH, {"solve", "--order", "search", "--top", "1", kFuture}, dir);
  EXPECT_EQ(there.out, "I NEVER THINK OF THE FUTURE\n");
}

// What a face cannot load or find, it says in one line and ends with the
// status for trouble, writing nothing else.
TEST(CommandLineUsage, EachLoadThatFailsSaysWhyInOneLine) {
  const TempFolder folder;
  const std::string dir = folder.path().string();
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"solve", "--model", "/no/such.lm.bin", "QEB"},
       "cannot read the language model /no/such.lm.bin (from the Debian package "
       "pocketsphinx-en-us)"},
      {{"solve", "--model", dir, "QEB"},
       "cannot read the language model " + dir + " (from the Debian package pocketsphinx-en-us)"},
      {{"solve", "--wordnet", "/no/such/wordnet", "QEB"},
       "cannot read WordNet's /no/such/wordnet/index.noun: No such file or directory (from the "
       "Debian package wordnet-base)"},
      {{"fetch-model", "org/../x"},
       "\"org/../x\" is no model name (ORG/NAME, of letters, digits, '-', '_' and '.')"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runCommand(QB_PROGRAM_PATH, c.arguments, dir);
    EXPECT_EQ(run.exitStatus, kExitTrouble) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(run.err, std::string(kProgramPrefix) + c.message + "\n");
  }
}

// On a terminal, a solve with nothing to read says what it waits for.
TEST(CommandLineUsage, OnATerminalSolveSaysItReadsStandardInput) {
  const TempFolder folder;
  Child child = Child::onTerminal(QB_PROGRAM_PATH, folder.path().string(), {"solve", "--top", "1"});
  EXPECT_TRUE(child.readUntil(
      "quillenbrooke: reading cryptograms from standard input, one a line, until end of input "
      "(Ctrl-D)",
      30000))
      << child.output();
  child.write(kFuture + "\n");
  EXPECT_TRUE(child.readUntil("I NEVER THINK OF THE FUTURE", 30000)) << child.output();
  child.write("\x04");
  EXPECT_EQ(child.wait(30000), 0) << child.output();
}

}  // namespace
}  // namespace qb::testing
