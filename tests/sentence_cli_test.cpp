// End-to-end: `solve` with a sentence model (--sentence-model DIR), which
// settles the close calls that the 3-gram loses, and without one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/process.h"
#include "tests/sentence_model_folder.h"
#include "tests/test_support.h"

namespace qb::testing {
namespace {

ProgramRun quillenbrooke(const std::vector<std::string>& arguments) {
  static const TempFolder folder;
  return runCommand(QB_PROGRAM_PATH, arguments, folder.path().string());
}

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
      {"ISO NRT, RK R FH CZI HRUIFBOC, TRYOU LU SFH FCW NZAB FCW DFXZC. QOI ZISOAU ISRCB SRU "
       "SOFAI RU DRT.",
       "THE PIG, IF I AM NOT MISTAKEN, GIVES US HAM AND PORK AND BACON. LET OTHERS THINK HIS "
       "HEART IS BIG.",
       "THE WIG, IF I AM NOT MISTAKEN, GIVES US HAM AND WORK AND BACON. YET OTHERS THINK HIS "
       "HEART IS BIG."},
  };
  for (const auto& c : cases) {
    const ProgramRun with =
        quillenbrooke({"solve", "--top", "1", "--sentence-model", folder, c.cipher});
    EXPECT_EQ(with.exitStatus, 0) << with.err;
    EXPECT_EQ(with.out, c.plain + "\n");
    const ProgramRun without = quillenbrooke({"solve", "--top", "1", c.cipher});
    EXPECT_EQ(without.out, c.without + "\n");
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
            "THE FASTEST WAY TO CHANGE YOURSELF IS TO HANGOUT WITH PEOPLE WHO ARE ALREADY THE WAY "
            "YOU WANT TO BE")
      << json.dump();
  for (size_t i = 1; i < solutions.size(); ++i) {
    EXPECT_GE(solutions[i - 1]["rank"].get<double>(), solutions[i]["rank"].get<double>()) << i;
    EXPECT_GE(solutions[i]["behind"].get<double>(), 0) << i << json.dump();
  }
  const nlohmann::json plain =
      nlohmann::json::parse(quillenbrooke({"solve", "--json", cipher}).out);
  EXPECT_FALSE(plain.contains("sentenceModel")) << plain.dump();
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

}  // namespace
}  // namespace qb::testing
