// End-to-end: `solve` with a sentence model (--sentence-model DIR, or the
// default one found in the hub's cache), which settles the close calls that
// the 3-gram loses, and without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "hub/model_cache.h"
#include "tests/process.h"
#include "tests/sentence_model_folder.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// The program with the hub's cache at `cache`.
ProgramRun withCache(const fs::path& cache, const std::vector<std::string>& arguments) {
  static const TempFolder folder;
  std::vector<std::string> command = {"HF_HUB_CACHE=" + cache.string(), QB_PROGRAM_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runCommand("/usr/bin/env", command, folder.path().string());
}

// The program with an empty cache: no default sentence model.
ProgramRun quillenbrooke(const std::vector<std::string>& arguments) {
  static const TempFolder empty;
  return withCache(empty.path(), arguments);
}

// A cache that holds the default model as the hub's client lays it out,
// its files those of `snapshot`.
class CacheWithDefaultModel {
 public:
  explicit CacheWithDefaultModel(const fs::path& snapshot) {
    const std::string commit = "89abcdef0123456789abcdef0123456789abcdef";
    const fs::path repo = repoFolder(cache_.path(), kDefaultModelName);
    fs::create_directories(repo / "refs");
    std::ofstream(repo / "refs" / "main") << commit;
    const fs::path mine = repo / "snapshots" / commit;
    fs::create_directories(mine);
    for (const fs::directory_entry& file : fs::directory_iterator(snapshot)) {
      fs::create_symlink(fs::canonical(file.path()), mine / file.path().filename());
    }
  }
  [[nodiscard]] const fs::path& path() const { return cache_.path(); }

 private:
  TempFolder cache_;
};

std::string modelFolder() {
  std::string error;
  if (!testSentenceModel(&error)) ADD_FAILURE() << error;
  return testSentenceModelFolder();
}

TEST(SentenceModelCommandLine, SettlesCloseCallsTheThreeGramLoses) {
  const std::string folder = modelFolder();
  ASSERT_FALSE(folder.empty());
  // The cipher, the plain text, and what the 3-gram with WordNet puts first.
  const struct {
    std::string cipher, plain, without;
  } cases[] = {
      {"E TMNG GALI WAC IMWU TLREFIL MC OEI EW EWIDLN.",
       "A BIRD DOES NOT SING BECAUSE IT HAS AN ANSWER.",
       "A BIRD DOES NOT SINK BECAUSE IT HAS AN ANSWER."},
      {kPig, kPigPlain, kPigWithout},
  };
  for (const auto& c : cases) {
    const ProgramRun with =
        quillenbrooke({"solve", "--top", "1", "--sentence-model", folder, c.cipher});
    EXPECT_EQ(with.exitStatus, 0) << with.err;
    EXPECT_EQ(with.out, c.plain + "\n");
    const ProgramRun without = quillenbrooke({"solve", "--top", "1", c.cipher});
    EXPECT_EQ(without.out, c.without + "\n");
    EXPECT_EQ(without.err, "");  // off a terminal, nothing is said of the model
    // --no-sentence-model wins over a folder given with it.
    const ProgramRun off = quillenbrooke(
        {"solve", "--top", "1", "--sentence-model", folder, "--no-sentence-model", c.cipher});
    EXPECT_EQ(off.out, without.out);

    const nlohmann::json json = nlohmann::json::parse(
        quillenbrooke({"solve", "--json", "--sentence-model", folder, c.cipher}).out);
    EXPECT_EQ(json["sentenceModel"], kTestSentenceModel) << json.dump();
    EXPECT_EQ(json["solutions"][0]["text"], c.plain) << json.dump();
    // Each lead is on the scale that ordered the list, so none is negative,
    // and the verdict's margin is the closest of them.
    const nlohmann::json& solutions = json["solutions"];
    ASSERT_GE(solutions.size(), 2u) << json.dump();
    double closest = 1e9;
    for (size_t i = 1; i < solutions.size(); ++i) {
      const double behind = solutions[i]["behind"].get<double>();
      EXPECT_GE(behind, 0) << i << json.dump();
      EXPECT_NEAR(behind, solutions[0]["rank"].get<double>() - solutions[i]["rank"].get<double>(),
                  0.006)
          << i << json.dump();
      closest = std::min(closest, behind);
    }
    EXPECT_DOUBLE_EQ(json["confidence"]["margin"].get<double>(), closest) << json.dump();
    const nlohmann::json plain =
        nlohmann::json::parse(quillenbrooke({"solve", "--json", c.cipher}).out);
    EXPECT_FALSE(plain.contains("sentenceModel")) << plain.dump();
  }
}

// A letter that only a name neither list knows holds is the 3-gram's
// guess, however sure it is of the rest: the sentence model reads that
// name spelled with each letter left free.
TEST(SentenceModelCommandLine, SpellsTheNamesNoListKnows) {
  const std::string folder = modelFolder();
  ASSERT_FALSE(folder.empty());
  const struct {
    std::string cipher, plain, without;
  } cases[] = {
      {"AFYQ QFD IRPDBQPIQI FYHD PB QFDPM LMPDSRYIDI PI QDMMPSEPBX. - BPWPQY WFMTIRFDH",
       "WHAT THE SCIENTISTS HAVE IN THEIR BRIEFCASES IS TERRIFYING. - NIKITA KHRUSCHEV",
       "WHAT THE SCIENTISTS HAVE IN THEIR BRIEFCASES IS TERRIFYING. - NIKITA KHROSCHEV"},
      {"ZAW OQSW GTNU TPR QSRWS TSW OTRW KSQOMPWPZ, ZAW OQSW ZAMWFWU TPR SQXXWSU ZAWSW NMGG XW. "
       "- GTQ ZUH",
       "THE MORE LAWS AND ORDER ARE MADE PROMINENT, THE MORE THIEVES AND ROBBERS THERE WILL BE. "
       "- LAO TSU",
       "THE MORE LAWS AND ORDER ARE MADE PROMINENT, THE MORE THIEVES AND ROBBERS THERE WILL BE. "
       "- LAO TSY"},
      {"TXWH OXJJD FNCTC IJYLVD IYBC DLH DNWHCD FNCTC IJYLVD ZY IJYLVD GLDE IYBC XHV ZY - OJYTWXH "
       "ZLEPFWJJCT",
       "RAIN FALLS WHERE CLOUDS COME SUN SHINES WHERE CLOUDS GO CLOUDS JUST COME AND GO - FLORIAN "
       "GUTZWILLER",
       "RAIN FALLS WHERE CLOUDS COME SUN SHINES WHERE CLOUDS GO CLOUDS JUST COME AND GO - FLORIAN "
       "GUTXWILLER"},
      {"BAKFZP ... ZV PUK NRCO KRFEAZRS PKVPZDNRZIC PN DIR'V BNRGZFKRBK ZR DIR. - WIDKV MCZVU",
       "CREDIT ... IS THE ONLY ENDURING TESTIMONIAL TO MAN'S CONFIDENCE IN MAN. - JAMES BLISH",
       "CREDIT ... IS THE ONLY ENDURING TESTIMONIAL TO MAN'S CONFIDENCE IN MAN. - JAMES PLISH"},
      // Two letters of the name: the spelling that wins is spelled again.
      {"FJPI IUGZ KY DKTZ IMZ VHAPZ. KI MUY U DKXMI YKFZ, UOF U FUAT YKFZ, UOF KI MHDFY IMZ "
       "JOKSZAYZ IHXZIMZA ... - PUAD RBUORKX",
       "DUCT TAPE IS LIKE THE FORCE. IT HAS A LIGHT SIDE, AND A DARK SIDE, AND IT HOLDS THE "
       "UNIVERSE TOGETHER ... - CARL ZWANZIG",
       "DUCT TAPE IS LIKE THE FORCE. IT HAS A LIGHT SIDE, AND A DARK SIDE, AND IT HOLDS THE "
       "UNIVERSE TOGETHER ... - CARL XMANXIG"},
      // A name the 3-gram has right, and the model too where it reads the
      // attribution as names are written.
      {"J BESP YPEMTPX VR ZIPYY BRMZ X'RPHSMPZ ABJFB ZVJYY OMEVPZ RT ZRKP IPRIYP'Z T'RPHSMPZ. - "
       "AEMMPT LTRQ",
       "I HAVE LEARNED TO SPELL HORS D'OEUVRES WHICH STILL GRATES ON SOME PEOPLE'S N'OEUVRES. - "
       "WARREN KNOX",
       "I HAVE LEARNED TO SPELL HORS D'OEUVRES WHICH STILL GRATES ON SOME PEOPLE'S N'OEUVRES. - "
       "WARREN KNOX"},
  };
  for (const auto& c : cases) {
    const ProgramRun with =
        quillenbrooke({"solve", "--top", "1", "--sentence-model", folder, c.cipher});
    EXPECT_EQ(with.exitStatus, 0) << with.err;
    EXPECT_EQ(with.out, c.plain + "\n");
    EXPECT_EQ(quillenbrooke({"solve", "--top", "1", c.cipher}).out, c.without + "\n");
  }
}

// A text without word breaks: the sentence model reads its likeliest
// decodings with the word breaks the splitter put in, and its rank orders
// them.
TEST(SentenceModelCommandLine, ReadsTheDecodingsOfATextWithoutWordBreaks) {
  const std::string folder = modelFolder();
  ASSERT_FALSE(folder.empty());
  const std::string cipher =
      "RQWGK LRWLR FKJRA PQKSD WJANU LWBGV LRAQK SDANR FVRQH WAHBW FQAKU WKBUW KOJRQ WFKJJ ANFKS "
      "RRAXW";
  const nlohmann::json json = nlohmann::json::parse(
      quillenbrooke({"solve", "--json", "--sentence-model", folder, cipher}).out);
  EXPECT_EQ(json["sentenceModel"], kTestSentenceModel) << json.dump();
  EXPECT_EQ(json["wordBreaks"], "none") << json.dump();
  const nlohmann::json& solutions = json["solutions"];
  ASSERT_GE(solutions.size(), 2u) << json.dump();
  EXPECT_EQ(solutions[0]["text"],
            "THE FASTEST WAY TO CHANGE YOURSELF IS TO HANG OUT WITH PEOPLE WHO ARE ALREADY THE WAY "
            "YOU WANT TO BE")
      << json.dump();
  for (size_t i = 1; i < solutions.size(); ++i) {
    // The model reads several word breaks of a decoding; it is given once.
    EXPECT_NE(solutions[i - 1]["key"], solutions[i]["key"]) << i << json.dump();
    EXPECT_GE(solutions[i - 1]["rank"].get<double>(), solutions[i]["rank"].get<double>()) << i;
    EXPECT_GE(solutions[i]["behind"].get<double>(), 0) << i << json.dump();
  }
  const nlohmann::json plain =
      nlohmann::json::parse(quillenbrooke({"solve", "--json", cipher}).out);
  EXPECT_FALSE(plain.contains("sentenceModel")) << plain.dump();
  // Without the model, the likeliest split alone.
  EXPECT_EQ(plain["solutions"][0]["text"],
            "THE FASTEST WAY TO CHANGE YOURSELF IS TO HANGOUT WITH PEOPLE WHO ARE ALREADY THE WAY "
            "YOU WANT TO BE")
      << plain.dump();
}

TEST(SentenceModelCommandLine, ASureCallIsNotAskedAbout) {
  const std::string folder = modelFolder();
  ASSERT_FALSE(folder.empty());
  const std::string pangram = "MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.";
  const nlohmann::json with = nlohmann::json::parse(
      quillenbrooke({"solve", "--json", "--sentence-model", folder, pangram}).out);
  const nlohmann::json without =
      nlohmann::json::parse(quillenbrooke({"solve", "--json", pangram}).out);
  EXPECT_FALSE(with.contains("sentenceModel")) << with.dump();
  EXPECT_EQ(with["solutions"], without["solutions"]);
  EXPECT_EQ(with["confidence"], without["confidence"]);
}

TEST(SentenceModelCommandLine, AFolderWithoutAModelIsTroubleOfOneLine) {
  const TempFolder empty;
  empty.write("config.json", R"({"model_type":"gpt2"})");
  for (const std::string& folder : {empty.path().string(), empty.path().string() + "/none"}) {
    const ProgramRun run = quillenbrooke({"solve", "--sentence-model", folder, "ABC"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(folder), std::string::npos) << run.err;
  }
}

TEST(SentenceModelCommandLine, TheDefaultModelIsUsedWhereTheCacheHoldsIt) {
  const std::string folder = modelFolder();
  ASSERT_FALSE(folder.empty());
  const CacheWithDefaultModel cache{fs::path(folder)};
  const ProgramRun with = withCache(cache.path(), {"solve", "--top", "1", kPig});
  EXPECT_EQ(with.exitStatus, 0) << with.err;
  EXPECT_EQ(with.out, kPigPlain + "\n");
  const nlohmann::json json =
      nlohmann::json::parse(withCache(cache.path(), {"solve", "--json", kPig}).out);
  EXPECT_EQ(json["sentenceModel"], kDefaultModelName) << json.dump();

  // Turned off, or with an empty cache, the 3-gram ranks alone, as it did
  // before there was a default: byte for byte the same output.
  const std::vector<std::string> listing = {"solve", "--json", "--top", "3", kPig};
  std::vector<std::string> off = listing;
  off.push_back("--no-sentence-model");
  const ProgramRun offRun = withCache(cache.path(), off);
  const ProgramRun emptyRun = quillenbrooke(listing);
  EXPECT_EQ(emptyRun.exitStatus, 0) << emptyRun.err;
  const nlohmann::json offJson = nlohmann::json::parse(offRun.out);
  const nlohmann::json emptyJson = nlohmann::json::parse(emptyRun.out);
  EXPECT_FALSE(emptyJson.contains("sentenceModel")) << emptyRun.out;
  EXPECT_EQ(offJson["solutions"], emptyJson["solutions"]);
  EXPECT_EQ(offJson["confidence"], emptyJson["confidence"]);
  EXPECT_EQ(emptyJson["solutions"][0]["text"], kPigWithout);
  // A search in the search's order never loads one.
  EXPECT_EQ(withCache(cache.path(), {"solve", "--order", "search", "--top", "1", kPig}).out,
            quillenbrooke({"solve", "--order", "search", "--top", "1", kPig}).out);
}

// The pig's close call, then another, on a terminal.
std::string onTerminal(const fs::path& cache, const std::vector<std::string>& more = {}) {
  const TempFolder folder;
  std::vector<std::string> command = {"HF_HUB_CACHE=" + cache.string(), QB_PROGRAM_PATH, "solve",
                                      "--top", "1"};
  command.insert(command.end(), more.begin(), more.end());
  command.push_back(kPig);
  command.push_back(kPig);
  Child child = Child::onTerminal("/usr/bin/env", folder.path().string(), command);
  EXPECT_EQ(child.wait(120000), 0);
  return terminalScreen(child.output());
}

TEST(SentenceModelCommandLine, OnATerminalACloseCallWithoutOneSaysOnceHowToFetchIt) {
  const TempFolder empty;
  const std::string without = onTerminal(empty.path());
  const size_t hint = without.find("quillenbrooke fetch-model");
  ASSERT_NE(hint, std::string::npos) << without;
  EXPECT_EQ(without.find("quillenbrooke fetch-model", hint + 1), std::string::npos) << without;
  // Not where it is turned off, nor where the cache holds one.
  const std::string off = onTerminal(empty.path(), {"--no-sentence-model"});
  EXPECT_EQ(off.find("fetch-model"), std::string::npos) << off;
  const std::string folder = modelFolder();
  ASSERT_FALSE(folder.empty());
  const CacheWithDefaultModel cache{fs::path(folder)};
  const std::string with = onTerminal(cache.path());
  EXPECT_EQ(with.find("fetch-model"), std::string::npos) << with;
  EXPECT_NE(with.find(kPigPlain), std::string::npos) << with;
}

}  // namespace
}  // namespace qb::testing
