// End-to-end: the real program's command line, `solve` and `encrypt`, run
// with arguments and standard input as a shell would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/line_reader.h"
#include "cli/solve_command.h"
#include "tests/process.h"
#include "tests/test_support.h"
#include "version.h"
#include "words/word_lists.h"

namespace qb::testing {
namespace {

const std::string kFail = "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.";
const std::string kPangram = "MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.";
const std::string kEndless = "QW ER TY UI OP AS DF GH JK ZX";

ProgramRun quillenbrooke(const std::vector<std::string>& arguments, const std::string& input = "") {
  static const TempFolder folder;
  return runCommand(QB_PROGRAM_PATH, arguments, folder.path().string(), input);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> objects;
  for (const std::string& line : lines(text)) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CommandLine, SolvesWithTheLikeliestDecodingFirst) {
  const ProgramRun run = quillenbrooke({"solve", kFail});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(firstLine(run.out), "THE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY.");
  EXPECT_EQ(lines(run.out).size(), 3u);  // --top 3 by default
  EXPECT_EQ(run.err, "");                // counts go to standard error only on a terminal
}

TEST(CommandLine, KnownLettersSteerTheSearch) {
  const ProgramRun run = quillenbrooke({"solve", "--known", "M=T,J=H,B=E,R=Q", kPangram});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(firstLine(run.out), "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG.");
  // Every decoding keeps them: repeated --known options gather.
  const ProgramRun json =
      quillenbrooke({"solve", "--json", "-k", "m=t", "--known", "J=H, B=E", kPangram});
  const std::vector<nlohmann::json> objects = jsonLines(json.out);
  ASSERT_EQ(objects.size(), 1u);
  for (const auto& s : objects[0]["solutions"]) {
    const std::string key = s["key"];
    EXPECT_EQ(key.substr('M' - 'A', 1), "T");
    EXPECT_EQ(key.substr('J' - 'A', 1), "H");
    EXPECT_EQ(key.substr('B' - 'A', 1), "E");
  }
}

TEST(CommandLine, ATimeLimitGivesWhatWasFoundMarkedIncomplete) {
  const ProgramRun run = quillenbrooke({"solve", "--json", "--time-limit", "1", kEndless});
  const std::vector<nlohmann::json> objects = jsonLines(run.out);
  ASSERT_EQ(objects.size(), 1u) << run.out;
  EXPECT_EQ(objects[0]["cryptogram"], kEndless);
  EXPECT_EQ(objects[0]["complete"], false);
  EXPECT_GE(objects[0]["millis"].get<int64_t>(), 1000);
}

TEST(CommandLine, ReadsABatchFromStandardInputOneJsonLineEach) {
  const ProgramRun run = quillenbrooke(
      {"solve", "--json", "--top", "1"},
      kFail +
          "\r\n\n   \nEPINECISETC EK PTVW EPJTVSICS SMIC QCTOYWFNW.\nW CRGRI ABWCU ZX ABR XTATIR");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<nlohmann::json> objects = jsonLines(run.out);
  ASSERT_EQ(objects.size(), 3u);  // blank lines are passed over
  EXPECT_EQ(objects[0]["cryptogram"], kFail);
  const auto& best = objects[1]["solutions"].at(0);
  EXPECT_EQ(best["text"], "IMAGINATION IS MORE IMPORTANT THAN KNOWLEDGE.");
  EXPECT_EQ(best["key"].get<std::string>().size(), 26u);
  EXPECT_TRUE(best["score"].is_number());
  EXPECT_EQ(objects[1]["complete"], true);
  EXPECT_GT(objects[1]["keys"].get<int>(), 0);
  EXPECT_EQ(objects[2]["solutions"].at(0)["text"], "I NEVER THINK OF THE FUTURE");
}

TEST(CommandLine, PlainOutputPutsABlankLineBetweenCryptograms) {
  const TempFolder folder;
  folder.write("puzzles.txt", kFail + "\n" + kFail + "\n");
  const ProgramRun run = runCommand(QB_PROGRAM_PATH, {"solve", "-n", "2", "--file", "puzzles.txt"},
                                    folder.path().string());
  EXPECT_EQ(run.exitStatus, 0);
  const std::vector<std::string> shown = lines(run.out);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[2], "");
  EXPECT_EQ(shown[0], shown[3]);
}

TEST(CommandLine, DecodingsKeepTheCryptogramsCaseAndTheKeyStaysUpper) {
  struct Case {
    std::string cryptogram, plain;
  } cases[] = {
      {"gsv hvxivg lu tvggrmt zsvzw rh tvggrmt hgzigvw.",
       "the secret of getting ahead is getting started."},
      {"Gsv Hvxivg lu Tvggrmt Zsvzw rh Tvggrmt Hgzigvw.",
       "The Secret of Getting Ahead is Getting Started."},
      {"GSV HVXIVG LU TVGGRMT ZSVZW RH TVGGRMT HGZIGVW.",
       "THE SECRET OF GETTING AHEAD IS GETTING STARTED."},
  };
  for (const Case& c : cases) {
    const ProgramRun plain = quillenbrooke({"solve", "--top", "1"}, c.cryptogram + "\n");
    EXPECT_EQ(plain.exitStatus, 0) << plain.err;
    EXPECT_EQ(plain.out, c.plain + "\n");
    // Every decoding, in both orders, in JSON too; the key is upper case.
    for (const std::string order : {"likely", "search"}) {
      const ProgramRun json = quillenbrooke({"solve", "--json", "--order", order, c.cryptogram});
      const std::vector<nlohmann::json> objects = jsonLines(json.out);
      ASSERT_EQ(objects.size(), 1u) << json.err;
      EXPECT_EQ(objects[0]["cryptogram"], c.cryptogram);
      ASSERT_FALSE(objects[0]["solutions"].empty()) << order;
      const std::string key = objects[0]["solutions"][0]["key"];
      EXPECT_EQ(key, upperCase(key));
      for (const auto& s : objects[0]["solutions"]) {
        const std::string text = s["text"];
        ASSERT_EQ(text.size(), c.cryptogram.size());
        for (size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '*') continue;
          const bool lower = c.cryptogram[i] >= 'a' && c.cryptogram[i] <= 'z';
          EXPECT_EQ(text[i] >= 'a' && text[i] <= 'z', lower) << order << ": " << text;
        }
      }
    }
  }
}

TEST(CommandLine, SearchOrderShowsWhatTheConsoleShows) {
  const ProgramRun run = quillenbrooke({"solve", "--order", "search", "--top", "100", kFail});
  EXPECT_EQ(run.exitStatus, 0);
  const std::string report = crackReport(kFail, shippedTables(), 0.1);
  const size_t from = report.find("Best solution(s):\n\n") + 19;
  const std::string best = report.substr(from, report.find("\n\nIt took") - from + 1);
  EXPECT_EQ(run.out, best);
  const ProgramRun json = quillenbrooke({"solve", "--json", "--order", "search", kFail});
  EXPECT_TRUE(jsonLines(json.out).at(0)["solutions"].at(0)["score"].is_null());
}

// The search fills every word it can, and lets only the share go unmatched:
// in a short text, nothing. The likely order looks further.
TEST(CommandLine, LikelyOrderLooksPastWordsTheDictionaryLacks) {
  struct Case {
    std::string cipher, likely, search;
  } cases[] = {
      // HATH is not in the dictionary, but ONTO fits it.
      {"OLQ LKVL NQDV VLQ LBHOQ.", "SHE HATH LEFT THE HOUSE.", "DOE ONTO LEFT TOE OXIDE."},
      // Neither SHAKESPEARE nor HAMLET is: no key leaves them unmatched.
      {"OLKMQOUQKXQ SXBVQ LKTNQV KWF TKWZ BVLQX UNKZO.",
       "SHAKESPEARE WROTE HAMLET AND MANY OTHER PLAYS.", ""},
  };
  for (const Case& c : cases) {
    const ProgramRun likely = quillenbrooke({"solve", "--top", "1", c.cipher});
    EXPECT_EQ(likely.out, c.likely + "\n") << c.cipher;
    const ProgramRun search = quillenbrooke({"solve", "--order", "search", "--top", "1", c.cipher});
    EXPECT_EQ(search.out, c.search + "\n") << c.cipher;  // an empty line where there is none
  }
}

TEST(CommandLine, EncryptIsRepeatableWithASeedAndSolvesBack) {
  const std::string sentence = "Please remember to lock the door when you leave the house.";
  const ProgramRun first = quillenbrooke({"encrypt", "--seed", "7", sentence});
  const ProgramRun second = quillenbrooke({"encrypt", "--seed", "7", sentence});
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.out, second.out);
  const std::string cryptogram = firstLine(first.out);
  EXPECT_NE(cryptogram, "PLEASE REMEMBER TO LOCK THE DOOR WHEN YOU LEAVE THE HOUSE.");
  const ProgramRun solved = quillenbrooke({"solve", "--top", "1"}, first.out);
  EXPECT_EQ(solved.out, "PLEASE REMEMBER TO LOCK THE DOOR WHEN YOU LEAVE THE HOUSE.\n");

  // The key in JSON is the one solving gives back.
  const ProgramRun json = quillenbrooke({"encrypt", "--seed", "7", "--json", sentence});
  const nlohmann::json made = jsonLines(json.out).at(0);
  EXPECT_EQ(made["text"], sentence);
  EXPECT_EQ(made["cryptogram"], cryptogram);
  const ProgramRun back = quillenbrooke({"solve", "--json", "--top", "1", cryptogram});
  const std::string solvedKey = jsonLines(back.out).at(0)["solutions"].at(0)["key"];
  const std::string key = made["key"];
  for (size_t c = 0; c < 26; ++c) {
    if (solvedKey[c] != '*') {
      EXPECT_EQ(solvedKey[c], key[c]) << c;
    }
  }
}

TEST(CommandLine, TroubleExitsWithTwoAndOneLineOnStandardError) {
  const std::vector<std::vector<std::string>> cases = {
      {"solve", "--bogus", kFail},
      {"solve", "--known", "Q=E,X=E", kFail},
      {"solve", "--known", "Q=E,Q=T", kFail},
      {"solve", "--known", "QE", kFail},
      {"solve", "--file", "no-such-file.txt"},
      {"solve", "--file", "/"},
      {"solve", "--top", "-1", kFail},
      {"solve", "--top", "0", kFail},
      {"solve", "--top", "123456789012345678901234567890", kFail},
      {"solve", "--skip", "101", kFail},
      {"solve", "--order", "alphabetical", kFail},
      {"solve", "--time-limit", "-1", kFail},
      {"solve", "--jobs", "0", kFail},
      {"solve", "--jobs", "two", kFail},
      {"solve", "--file", "x", kFail},
      {"solve", "--model", "/no/such/model.lm.bin", kFail},
      // Readable, but no model: found out while the first search runs.
      {"solve", "--model", QB_SOURCE_DIR "/README.md", kFail, kFail},
      {"solve", "--json", "--model", "/dev/null", kFail},
      {"solve", "--wordnet", "/no/such/wordnet", kFail},
      {"frobnicate"},
      {"encrypt", "--seed", "-4", "x"},
  };
  for (const auto& arguments : cases) {
    std::string shown;
    for (const std::string& a : arguments) shown += a + " ";
    const ProgramRun run = quillenbrooke(arguments);
    EXPECT_EQ(run.exitStatus, kExitTrouble) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << run.err;
    EXPECT_TRUE(run.err.starts_with("quillenbrooke: ")) << shown << run.err;
  }
}

TEST(CommandLine, AMissingModelNamesTheFileAndItsPackage) {
  const ProgramRun run = quillenbrooke({"solve", "--model", "/no/such/model.lm.bin", kFail});
  EXPECT_EQ(run.exitStatus, kExitTrouble);
  EXPECT_NE(run.err.find("/no/such/model.lm.bin"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("pocketsphinx-en-us"), std::string::npos) << run.err;
  // The search order needs no model.
  EXPECT_EQ(quillenbrooke({"solve", "--order", "search", "--model", "/no/such", kFail}).exitStatus,
            0);
}

TEST(CommandLine, AMissingWordNetNamesAFileAndItsPackage) {
  const ProgramRun run = quillenbrooke({"solve", "--wordnet", "/no/such/wordnet", kFail});
  EXPECT_EQ(run.exitStatus, kExitTrouble);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("/no/such/wordnet/"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("wordnet-base"), std::string::npos) << run.err;
  // Ranking without it, or in the search's order, needs none.
  EXPECT_EQ(
      quillenbrooke({"solve", "--no-wordnet", "--wordnet", "/no/such/wordnet", kFail}).exitStatus,
      0);
  EXPECT_EQ(quillenbrooke({"solve", "--order", "search", "--wordnet", "/no/such/wordnet", kFail})
                .exitStatus,
            0);
}

// Quotations whose decodings differ in one letter that occurs once, so that
// a 3-gram model can hardly choose; enciphered by `encrypt --seed 3`.
const std::string kHardToFail =
    "DI DH CMXG IV LMDT, JEI DI DH OVXHQ KQPQX IV CMPQ IXDQG IV HEZZQQG.";
const std::string kSurestWay = "CPK NZJKNC QVU DEC CE RVFH FN CE MKCKJAFDK CE NZIIKKM.";
const std::string kBird = "E TMNG GALI WAC IMWU TLREFIL MC OEI EW EWIDLN.";
const std::string kGoals =
    "QR PZGNZZR CETIU QU T GOQRC DTIIZB IQHZ, GOTG OTU GE PZ IQLZB TRB ZRSEVZB.";

TEST(CommandLine, TheWholeSentenceSettlesCloseCalls) {
  // The plain text and the reading the word model alone puts first, or
  // nearly; whether WordNet's association of the words puts the plain text
  // first (FAIL with SUCCEED), or not yet (BIRD with SING).
  const struct {
    std::string cipher, plain, other;
    bool settled;
  } cases[] = {
      {kHardToFail, "IT IS HARD TO FAIL, BUT IT IS WORSE NEVER TO HAVE TRIED TO SUCCEED.",
       "IT IS HARD TO JAIL, BUT IT IS WORSE NEVER TO HAVE TRIED TO SUCCEED.", true},
      {kSurestWay, "THE SUREST WAY NOT TO FAIL IS TO DETERMINE TO SUCCEED.",
       "THE SUREST WAY NOT TO JAIL IS TO DETERMINE TO SUCCEED.", true},
      {kBird, "A BIRD DOES NOT SING BECAUSE IT HAS AN ANSWER.",
       "A BIRD DOES NOT SINK BECAUSE IT HAS AN ANSWER.", false},
  };
  for (const auto& c : cases) {
    if (c.settled) {
      const ProgramRun with =
          quillenbrooke({"solve", "--top", "1", "--no-sentence-model", c.cipher});
      EXPECT_EQ(with.exitStatus, 0) << with.err;
      EXPECT_EQ(with.out, c.plain + "\n");
      const ProgramRun without =
          quillenbrooke({"solve", "--top", "1", "--no-wordnet", "--no-sentence-model", c.cipher});
      EXPECT_EQ(without.out, c.other + "\n");
    }
    // Both readings come first, and the JSON tells that it is a close call.
    const std::vector<nlohmann::json> objects = jsonLines(
        quillenbrooke({"solve", "--json", "--top", "2", "--no-sentence-model", c.cipher}).out);
    ASSERT_EQ(objects.size(), 1u) << c.cipher;
    const nlohmann::json& solutions = objects[0]["solutions"];
    ASSERT_EQ(solutions.size(), 2u) << c.cipher;
    EXPECT_TRUE((solutions[0]["text"] == c.plain && solutions[1]["text"] == c.other) ||
                (solutions[0]["text"] == c.other && solutions[1]["text"] == c.plain))
        << objects[0].dump();
    EXPECT_EQ(objects[0]["confidence"]["verdict"], "close") << objects[0].dump();
    EXPECT_LT(objects[0]["confidence"]["margin"].get<double>(), 1.0) << objects[0].dump();
  }
  // LIVED and LIKED: the association does not yet tell them apart, but both
  // are among the first three.
  const std::string goals = quillenbrooke({"solve", kGoals}).out;
  EXPECT_NE(goals.find("A THING CALLED LIFE, THAT HAS TO BE LIVED AND ENJOYED."), std::string::npos)
      << goals;
  EXPECT_NE(goals.find("A THING CALLED LIFE, THAT HAS TO BE LIKED AND ENJOYED."), std::string::npos)
      << goals;
}

TEST(CommandLine, TheJsonTellsHowSureTheFirstDecodingIs) {
  const std::vector<nlohmann::json> objects =
      jsonLines(quillenbrooke({"solve", "--json", kPangram}).out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["confidence"]["verdict"], "sure") << objects[0].dump();
  EXPECT_GE(objects[0]["confidence"]["margin"].get<double>(), 1.0) << objects[0].dump();
  // The search's order ranks nothing, so it tells nothing.
  const std::vector<nlohmann::json> search =
      jsonLines(quillenbrooke({"solve", "--json", "--order", "search", kPangram}).out);
  ASSERT_EQ(search.size(), 1u);
  EXPECT_TRUE(search[0]["confidence"].is_null()) << search[0].dump();
}

// The confidence holds for the list as answered: the reading the ranking
// put second is not always the closest (BIRDS SING AT DAWN, third here,
// scores nearer the first than the second does).
TEST(CommandLine, TheJsonMeasuresTheFirstDecodingAgainstEveryOtherOne) {
  const std::vector<nlohmann::json> objects = jsonLines(
      quillenbrooke({"solve", "--json", "--top", "5", "--known", "N=R,U=T", "PRNIE ERTO MU IMBT."})
          .out);
  ASSERT_EQ(objects.size(), 1u);
  const nlohmann::json& answer = objects[0];
  const nlohmann::json& solutions = answer["solutions"];
  ASSERT_GE(solutions.size(), 3u) << answer.dump();
  EXPECT_TRUE(solutions[0]["behind"].is_null()) << answer.dump();
  double closest = 1e9;
  bool birds = false;
  for (size_t i = 1; i < solutions.size(); ++i) {
    const double behind = solutions[i]["behind"].get<double>();
    closest = std::min(closest, behind);
    const double byScore =
        solutions[0]["score"].get<double>() - solutions[i]["score"].get<double>();
    EXPECT_LE(behind, std::round(byScore * 100) / 100 + 1e-9) << i << answer.dump();
    birds = birds || solutions[i]["text"] == "BIRDS SING AT DAWN.";
  }
  EXPECT_TRUE(birds) << answer.dump();
  EXPECT_DOUBLE_EQ(answer["confidence"]["margin"].get<double>(), closest) << answer.dump();
  // A letter's margin is the lead over the closest reading that reads it
  // otherwise; every reading keeps the letters given.
  const nlohmann::json& margins = answer["letterMargins"];
  EXPECT_EQ(margins.size(), 10u) << answer.dump();  // the cipher letters of the text
  EXPECT_TRUE(margins["N"].is_null()) << answer.dump();
  EXPECT_TRUE(margins["U"].is_null()) << answer.dump();
  EXPECT_DOUBLE_EQ(margins["P"].get<double>(), closest) << answer.dump();

  // The search's order carries no scores, so no leads either.
  const std::vector<nlohmann::json> search =
      jsonLines(quillenbrooke({"solve", "--json", "--order", "search", kPangram}).out);
  ASSERT_EQ(search.size(), 1u);
  EXPECT_TRUE(search[0]["letterMargins"].is_null()) << search[0].dump();
  EXPECT_TRUE(search[0]["solutions"][0]["behind"].is_null()) << search[0].dump();
}

TEST(CommandLine, OnATerminalACloseCallIsMarked) {
  const TempFolder folder;
  // The 3-gram's close call: the sentence model, where one is cached, settles it.
  Child child = Child::onTerminal(QB_PROGRAM_PATH, folder.path().string(),
                                  {"solve", "--no-sentence-model", kHardToFail, kPangram});
  EXPECT_EQ(child.wait(60000), 0);
  const std::string screen = terminalScreen(child.output());
  const size_t mark = screen.find(kCloseCallMark);
  ASSERT_NE(mark, std::string::npos) << screen;
  // Once, after the close call's decodings, not the pangram's.
  EXPECT_EQ(screen.find(kCloseCallMark, mark + 1), std::string::npos) << screen;
  EXPECT_LT(mark, screen.find("THE QUICK BROWN FOX")) << screen;
  // Through a pipe, the output is the decodings alone.
  const ProgramRun piped = quillenbrooke({"solve", "--no-sentence-model", kHardToFail});
  EXPECT_EQ(piped.out.find(kCloseCallMark), std::string::npos) << piped.out;
  EXPECT_EQ(lines(piped.out).size(), 3u);
}

TEST(CommandLine, ExitsWithOneWhenSomeCryptogramGetsNoDecoding) {
  const ProgramRun run = quillenbrooke({"solve", "--json", kFail, "1234 -- 5678 ..."});
  EXPECT_EQ(run.exitStatus, 1);
  const std::vector<nlohmann::json> objects = jsonLines(run.out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_TRUE(objects[1]["solutions"].empty());
}

// Input that is odd or hostile gets a clear error or a sensible result, and
// the rest of the batch goes on.
TEST(CommandLine, BadInputNeitherCrashesNorLosesTheBatch) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    int exitStatus;
    size_t jsonLines;
  };
  std::string megabyte;
  while (megabyte.size() < 1000000) megabyte += "QWERTY ASDFG ";
  const std::string tooLong(kLineLimit + 1, 'A');
  const Case cases[] = {
      {"not ASCII",
       {"solve", "--json", "--top", "1"},
       "\xc3\xa9t\xc3\xa9 caf\xc3\xa9 \xff\xfe\n" + kFail,
       -1,
       2},
      {"a NUL byte", {"solve", "--json", "--top", "1"}, kFail + std::string(1, '\0') + "\n", 0, 1},
      {"a megabyte line", {"solve", "--json", "--time-limit", "1"}, megabyte + "\n" + kFail, -1, 2},
      {"a line over the limit", {"solve", "--json"}, tooLong + "\n" + kFail + "\n", 1, 2},
      {"an empty argument", {"solve", "--json", "", kFail}, "", 1, 2},
      {"an option twice", {"solve", "--json", "--top", "5", "--top", "1", kFail}, "", 0, 1},
      {"a huge --top", {"solve", "--json", "--top", "10000", kFail}, "", 0, 1},
  };
  for (const Case& c : cases) {
    const ProgramRun run = quillenbrooke(c.arguments, c.input);
    if (c.exitStatus >= 0) {
      EXPECT_EQ(run.exitStatus, c.exitStatus) << c.name << run.err;
    }
    EXPECT_LE(run.exitStatus, 1) << c.name << run.err;
    const std::vector<nlohmann::json> objects = jsonLines(run.out);  // valid JSON, always
    ASSERT_EQ(objects.size(), c.jsonLines) << c.name;
    // The good cryptogram of each batch is still solved.
    const nlohmann::json& last = objects.back();
    ASSERT_FALSE(last["solutions"].empty()) << c.name;
    EXPECT_NE(last["solutions"][0]["text"].get<std::string>().find("NEVER FAIL"), std::string::npos)
        << c.name;
  }
  // An option given twice takes its last value.
  EXPECT_EQ(jsonLines(quillenbrooke({"solve", "--json", "--top", "5", "--top", "1", kFail}).out)
                .at(0)["solutions"]
                .size(),
            1u);
}

TEST(CommandLine, CtrlCStopsTheSearchPrintsWhatItHasAndExitsWith130) {
  const TempFolder folder;
  // The first cryptogram's answer shows that the model is loaded and the
  // batch under way: the second one's search is then running or next.
  Child child(QB_PROGRAM_PATH, folder.path().string(), {"solve", "--json", kFail, kEndless, kFail});
  ASSERT_TRUE(child.readUntil("\"wordBreaks\":\"kept\"}\n", 60000)) << child.output();
  child.signal(SIGINT);
  EXPECT_EQ(child.wait(30000), 130);
  const std::vector<nlohmann::json> objects = jsonLines(child.output());
  ASSERT_EQ(objects.size(), 2u);  // the rest of the batch is not started
  EXPECT_EQ(objects[0]["complete"], true);
  EXPECT_EQ(objects[1]["cryptogram"], kEndless);
  EXPECT_EQ(objects[1]["complete"], false);

  // Several searches at once: every one stops, and only the results up to
  // the first one stopped are printed. Ctrl-C also ends a wait for the next
  // line: once the first line's answer is out, the program reads on.
  Child many(QB_PROGRAM_PATH, folder.path().string(),
             {"solve", "--json", "--jobs", "3", kFail, kEndless, kFail, kEndless});
  Child reading(QB_PROGRAM_PATH, folder.path().string(), {"solve", "--json", "--jobs", "1"});
  reading.write(kFail + "\n");
  for (Child* started : {&many, &reading}) {
    ASSERT_TRUE(started->readUntil("\"wordBreaks\":\"kept\"}\n", 60000)) << started->output();
    started->signal(SIGINT);
  }
  for (Child* stopped : {&many, &reading}) {
    EXPECT_EQ(stopped->wait(30000), 130);
    const std::vector<nlohmann::json> shown = jsonLines(stopped->output());
    ASSERT_EQ(shown.size(), stopped == &many ? 2u : 1u) << stopped->output();
    EXPECT_EQ(shown[0]["cryptogram"], kFail);
    EXPECT_EQ(shown[0]["complete"], true);
    if (stopped == &many) {
      EXPECT_EQ(shown[1]["cryptogram"], kEndless);
      EXPECT_EQ(shown[1]["complete"], false);
    }
  }
}

// Several cryptograms at once: the same lines, on standard output and
// standard error alike, in input order, whatever the number of jobs (but
// for the times).
TEST(CommandLine, JobsGiveTheSameLinesInInputOrder) {
  std::ifstream corpus(QB_CORPUS_PATH);
  ASSERT_TRUE(corpus) << "no corpus at " << QB_CORPUS_PATH;
  std::string batch;
  size_t count = 0;
  for (std::string line; std::getline(corpus, line) && count < 60; ++count) {
    batch += line.substr(0, line.find('\t')) + "\n";
    // Lines that get no search, and blank ones, keep their places too.
    if (count % 20 == 5) batch += std::string(1048577, 'X') + "\n\n";
  }
  auto withoutTimes = [](std::string text) {
    const std::string field = "\"millis\":";
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at)) {
      size_t end = at + field.size();
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      text.erase(at, end - at);
    }
    return text;
  };
  for (const std::vector<std::string>& format :
       {std::vector<std::string>{"--json"}, {"--order", "search"}, {}}) {
    std::vector<std::string> arguments = {"solve", "--top", "2", "--jobs", "1"};
    arguments.insert(arguments.end(), format.begin(), format.end());
    const ProgramRun one = quillenbrooke(arguments, batch);
    EXPECT_EQ(one.exitStatus, 1);  // the long lines get no decoding
    if (format == std::vector<std::string>{"--json"}) {
      EXPECT_EQ(lines(one.out).size(), 60u + 3);
    }
    for (const std::string jobs : {"2", "3", "8"}) {
      arguments[4] = jobs;
      const ProgramRun many = quillenbrooke(arguments, batch);
      EXPECT_EQ(many.exitStatus, one.exitStatus) << jobs;
      EXPECT_EQ(withoutTimes(many.out), withoutTimes(one.out)) << jobs;
      EXPECT_EQ(many.err, one.err) << jobs;
    }
  }
  // A long search first holds the output up, not the searches after it.
  const std::string kShort = "W CRGRI ABWCU ZX ABR XTATIR";
  const ProgramRun held = quillenbrooke(
      {"solve", "--json", "--jobs", "2", "--time-limit", "1", kEndless, kFail, kShort, kFail});
  const std::vector<nlohmann::json> objects = jsonLines(held.out);
  ASSERT_EQ(objects.size(), 4u) << held.err;
  EXPECT_EQ(objects[0]["cryptogram"], kEndless);
  EXPECT_EQ(objects[0]["complete"], false);
  EXPECT_EQ(objects[1]["cryptogram"], kFail);
  EXPECT_EQ(objects[2]["cryptogram"], kShort);
  EXPECT_EQ(objects[3]["cryptogram"], kFail);
}

TEST(CommandLine, OnATerminalShowsProgressAndCountsOnStandardError) {
  const TempFolder folder;
  Child child = Child::onTerminal(QB_PROGRAM_PATH, folder.path().string(),
                                  {"solve", "--time-limit", "6", kEndless, kFail});
  const int status = child.wait(60000);
  EXPECT_TRUE(status == 0 || status == 1) << status;
  const std::string& written = child.output();
  EXPECT_NE(written.find("searching: "), std::string::npos) << written;
  // The progress is gone once each search ends: the screen shows results
  // and counts only.
  const std::string screen = terminalScreen(written);
  EXPECT_EQ(screen.find("searching: "), std::string::npos) << screen;
  EXPECT_NE(screen.find(" keys, "), std::string::npos) << screen;
  EXPECT_NE(screen.find("incomplete"), std::string::npos) << screen;
  EXPECT_NE(screen.find("THE ONLY PEOPLE WHO NEVER FAIL ARE THOSE WHO NEVER TRY."),
            std::string::npos)
      << screen;
}

TEST(CommandLine, HelpAndVersion) {
  const ProgramRun version = quillenbrooke({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "quillenbrooke " QB_VERSION "\n");
  for (const std::string sub : {"solve", "encrypt"}) {
    const ProgramRun help = quillenbrooke({sub, "--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("--json"), std::string::npos) << help.out;
  }
  EXPECT_NE(quillenbrooke({"--help"}).out.find("solve"), std::string::npos);
}

// Cryptograms without word breaks ------------------------------------------

// A text of 1863, in the public domain: 201 letters.
const std::string kAddress =
    "FOUR SCORE AND SEVEN YEARS AGO OUR FATHERS BROUGHT FORTH ON THIS CONTINENT A NEW NATION "
    "CONCEIVED IN LIBERTY AND DEDICATED TO THE PROPOSITION THAT ALL MEN ARE CREATED EQUAL NOW WE "
    "ARE ENGAGED IN A GREAT CIVIL WAR";

// Its letters enciphered, in groups of five, or run together when `group`
// is 0.
std::string enciphered(const std::string& plain, size_t group) {
  const std::string key = "QWERTYUIOPASDFGHJKLZXCVBNM";  // cipher of plain A..Z
  std::string out;
  size_t n = 0;
  for (char c : plain) {
    if (c < 'A' || c > 'Z') continue;
    if (group > 0 && n > 0 && n % group == 0) out += ' ';
    out += key[static_cast<size_t>(c - 'A')];
    ++n;
  }
  return out;
}

TEST(CommandLineWithoutBreaks, SolvesAQuotationInGroupsOfFiveWithItsWordsParted) {
  const std::string groups = enciphered(kAddress, 5);
  const ProgramRun run = quillenbrooke({"solve", "--top", "1", groups});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, kAddress + "\n");
  EXPECT_EQ(run.err, "");

  // Run together, in lower case, as JSON: the same words, in its case.
  std::string lower = enciphered(kAddress, 0);
  for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
  const ProgramRun json = quillenbrooke({"solve", "--json", "--top", "2", lower});
  const std::vector<nlohmann::json> objects = jsonLines(json.out);
  ASSERT_EQ(objects.size(), 1u) << json.err;
  EXPECT_EQ(objects[0]["wordBreaks"], "none");
  EXPECT_EQ(objects[0]["complete"], true);
  std::string plainLower = kAddress;
  for (char& c : plainLower) c = c == ' ' ? c : static_cast<char>(c - 'A' + 'a');
  const auto& best = objects[0]["solutions"].at(0);
  EXPECT_EQ(best["text"], plainLower);
  std::string key(26, '*');  // cipher to plain, for the letters of the text
  for (char c : kAddress) {
    if (c != ' ') key[static_cast<size_t>(enciphered(std::string(1, c), 0)[0] - 'A')] = c;
  }
  EXPECT_EQ(best["key"], key);
  EXPECT_TRUE(best["score"].is_number());
}

TEST(CommandLineWithoutBreaks, TheReadingCanBeForcedEitherWay) {
  struct Case {
    std::vector<std::string> arguments;
    std::string wordBreaks;
  };
  const std::string groups = enciphered(kAddress, 5);
  const std::vector<Case> cases = {
      {{kFail}, "kept"},
      {{"--word-breaks", "auto", kFail}, "kept"},
      {{"--word-breaks", "none", kFail}, "none"},
      {{"--word-breaks", "kept", groups}, "kept"},
      {{"--word-breaks", "auto", groups}, "none"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"solve", "--json", "--top", "1", "--time-limit", "3"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = quillenbrooke(arguments);
    const std::vector<nlohmann::json> objects = jsonLines(run.out);
    ASSERT_EQ(objects.size(), 1u) << run.err;
    EXPECT_EQ(objects[0]["wordBreaks"], c.wordBreaks) << c.arguments.back();
  }
  const ProgramRun bad = quillenbrooke({"solve", "--word-breaks", "some", kFail});
  EXPECT_EQ(bad.exitStatus, kExitTrouble);
  EXPECT_EQ(bad.out, "");
}

TEST(CommandLineWithoutBreaks, FewLettersGetTheLikeliestMarkedAsSuch) {
  const ProgramRun json = quillenbrooke({"solve", "--json", "--word-breaks", "none", "QWERT ZIT"});
  const std::vector<nlohmann::json> objects = jsonLines(json.out);
  ASSERT_EQ(objects.size(), 1u) << json.err;
  EXPECT_EQ(objects[0]["complete"], false);
  EXPECT_FALSE(objects[0]["solutions"].empty());
  const ProgramRun plain = quillenbrooke({"solve", "--word-breaks", "none", "QWERT ZIT"});
  EXPECT_EQ(plain.exitStatus, 0);
  EXPECT_NE(plain.err.find("too few letters"), std::string::npos) << plain.err;
}

// Letters at random, run together: the climbs never agree on them, so only
// the clock or Ctrl-C ends the search.
std::string noise() { return randomLetters(400, 11); }

TEST(CommandLineWithoutBreaks, CtrlCStopsTheSearch) {
  const TempFolder folder;
  // The first cryptogram's answer shows that the model is loaded: the
  // second one's search is running or next.
  Child child(QB_PROGRAM_PATH, folder.path().string(), {"solve", "--json", kFail, noise(), kFail});
  ASSERT_TRUE(child.readUntil("\"wordBreaks\":\"kept\"}\n", 60000)) << child.output();
  child.signal(SIGINT);
  EXPECT_EQ(child.wait(30000), 130);
  const std::vector<nlohmann::json> objects = jsonLines(child.output());
  ASSERT_EQ(objects.size(), 2u);  // the rest of the batch is not started
  EXPECT_EQ(objects[1]["wordBreaks"], "none");
  EXPECT_EQ(objects[1]["complete"], false);
}

TEST(CommandLineWithoutBreaks, ATimeLimitEndsTheSearch) {
  const ProgramRun run = quillenbrooke({"solve", "--json", "--time-limit", "0.3", noise()});
  const std::vector<nlohmann::json> objects = jsonLines(run.out);
  ASSERT_EQ(objects.size(), 1u) << run.err;
  EXPECT_EQ(objects[0]["wordBreaks"], "none");
  EXPECT_EQ(objects[0]["complete"], false);
  EXPECT_FALSE(objects[0]["solutions"].empty());
}

}  // namespace
}  // namespace qb::testing
