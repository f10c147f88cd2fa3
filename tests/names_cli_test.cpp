// End-to-end: puzzles as newspapers print them, a quotation and its author,
// solved through the real program's command line; the ranking's order
// whatever the number of decodings asked for; and an answer for every text
// that holds a letter.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "bench/corpus.h"
#include "tests/process.h"
#include "tests/sentence_model_folder.h"
#include "tests/test_support.h"
#include "words/attribution.h"

namespace qb::testing {
namespace {

ProgramRun quillenbrooke(const std::vector<std::string>& arguments, const std::string& input = "") {
  static const TempFolder folder;
  return runCommand(QB_PROGRAM_PATH, arguments, folder.path().string(), input);
}

std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> objects;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) objects.push_back(nlohmann::json::parse(line));
  return objects;
}

struct Attributed {
  const char* what;
  const char* cipher;
  const char* plain;
};

TEST(Attributions, AreReadAsNames) {
  const Attributed cases[] = {
      {"a famous name alone",
       "WGOBWZ XGOWM GTBPMP TA H BME GOQQ, SOBPW WGMZ NGHLU, WGMA WGMZ PWHLU, WGMA WGMZ PWHAE "
       "PWOQQ. - WTQVOMA",
       "THIRTY WHITE HORSES ON A RED HILL, FIRST THEY CHAMP, THEN THEY STAMP, THEN THEY STAND "
       "STILL. - TOLKIEN"},
      {"initials and a name with an apostrophe",
       "MOFOQM XWQTI SQE JWZTL AW MWFTLQXTQAY OY GOUT MOFOQM ZCOYUTI SQE RSL UTIY AW ATTQSMT "
       "KWIY. - J. B. W'LWPLUT",
       "GIVING MONEY AND POWER TO GOVERNMENTS IS LIKE GIVING WHISKEY AND CAR KEYS TO TEENAGE "
       "BOYS. - P. J. O'ROURKE"},
      {"initials run together, as the surname's people have them",
       "YV SYLS QCVLHW L SYBRN SU XBRI UKS GYLS BS BW YLW FVXS SYV ALSY UX GBWIUP. - D.C.C. "
       "SUFHBVR",
       "HE THAT BREAKS A THING TO FIND OUT WHAT IT IS HAS LEFT THE PATH OF WISDOM. - J.R.R. "
       "TOLKIEN"},
      {"initials whose letters occur nowhere else",
       "ARH ADN NTWHMA SPNUHMMONCM OC ARH DNPTW RLEH KHHC PGOCHW KI LQLAHGPM. - F. K. MRLD",
       "THE TWO OLDEST PROFESSIONS IN THE WORLD HAVE BEEN RUINED BY AMATEURS. - G. B. SHAW"},
      {"a name no list has",
       "PDWWSF MSQKVSD SF QISKD YF TMSEVQ YF FQDND ACTF, YWP CWZG VYZB IMCWE. - ASX EDQQGF",
       "DENNIS RITCHIE IS TWICE AS BRIGHT AS STEVE JOBS, AND ONLY HALF WRONG. - JIM GETTYS"},
      {"two initials, a hyphen and a name, once without any answer",
       "SFA FHOYA RI IFNAC-YFH ACREEOH ASRNC RI AVPFNCFXB ARHY JYCON. - E. B. JRHOSRPAO",
       "HIS IDEAS OF FIRST-AID STOPPED SHORT OF SQUIRTING SODA WATER. - P. G. WODEHOUSE"},
      {"a name that the quotation's letters depend on",
       "LX TIVVHQYJ SHVV FL YWUIJX YT VUJB YT TURLUJL LVTL GYT ZYVLJZ. - AWLX YVVLJ",
       "ED SULLIVAN WILL BE AROUND AS LONG AS SOMEONE ELSE HAS TALENT. - FRED ALLEN"},
      {"names and an initial in the quotation, which no dictionary word fits",
       "PGL'A JMA DSP, JMA MKML. -- NGYMOZ O. XMLLMPH PGL'A JMA MKML, JMA NMIMTWH. - SLGLHDGRY",
       "DON'T GET MAD, GET EVEN. -- JOSEPH P. KENNEDY DON'T GET EVEN, GET JEWELRY. - ANONYMOUS"},
  };
  for (const Attributed& c : cases) {
    const ProgramRun run = quillenbrooke({"solve", "--json", "--top", "3", c.cipher});
    ASSERT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
    const std::vector<nlohmann::json> objects = jsonLines(run.out);
    ASSERT_EQ(objects.size(), 1u) << c.what;
    const nlohmann::json& solutions = objects[0]["solutions"];
    ASSERT_FALSE(solutions.empty()) << c.what;
    EXPECT_EQ(solutions[0]["text"], c.plain) << c.what;
    EXPECT_EQ(objects[0]["answer"]["method"], "search") << c.what;
  }
}

TEST(Attributions, AreReadAsNamesWithoutWordBreaks) {
  // Letters in groups of five; the initials, which the letters of the rest
  // settle only by the names they stand before, come out as initials.
  const Attributed cases[] = {
      {"two initials before a surname with an apostrophe",
       "MOFOQ MXWQT ISQEJ WZTLA WMWFT LQXTQ AYOYG OUTMO FOQMZ COYUT ISQER SLUTI YAWAT TQSMT KWIYJ "
       "BWLWP LUT",
       "GIVING MONEY AND POWER TO GOVERNMENTS IS LIKE GIVING WHISKEY AND CAR KEYS TO TEENAGE BOYS "
       "P J OROURKE"},
      {"initials whose letters occur nowhere else",
       "HQZZC PWJTQ QDXZC YVZTI ZLHEY VHQZJ VWDCP MDPZD CKOJW WCYHH ZDLQH QZJVL QJWKV ZCHYT IZDUJ "
       "HPFTQ DO",
       "THE ENGLISH HAVE NO RESPECT FOR THEIR LANGUAGE AND WILL NOT TEACH THEIR CHILDREN TO SPEAK "
       "IT G B SHAW"},
      {"initials before a name only the names list has",
       "DKBSZ YSBXD QEDXQ TEGXH OQLEK QDKBS ZYSBX YIZUQ RTEGX HZBWQ BXYZZ XQLEK QZYLQ IEKHK QBLYV "
       "NCDLS QFER",
       "PRACTICAL PEOPLE WOULD BE MORE PRACTICAL IF THEY WOULD TAKE A LITTLE MORE TIME FOR "
       "DREAMING J P MCEVOY"},
  };
  const std::string folder = testSentenceModelFolder();
  ASSERT_FALSE(folder.empty()) << "no " << kTestSentenceModel << " in the model cache";
  for (const Attributed& c : cases) {
    // By the 3-gram alone, and read by the sentence model too.
    for (const bool sentence : {false, true}) {
      std::vector<std::string> arguments{"solve", "--word-breaks", "none", "--top", "1"};
      if (sentence) {
        arguments.insert(arguments.end(), {"--sentence-model", folder});
      } else {
        arguments.emplace_back("--no-sentence-model");
      }
      arguments.emplace_back(c.cipher);
      const ProgramRun run = quillenbrooke(arguments);
      ASSERT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
      EXPECT_EQ(run.out, std::string(c.plain) + "\n") << c.what << (sentence ? ", read" : "");
    }
  }
}

TEST(Attributions, StartAfterTheLastDashOfASentence) {
  struct Case {
    const char* text;
    size_t start;  // npos: none
  };
  const size_t none = std::string_view::npos;
  const Case cases[] = {
      {"IN HISTORY. - KENNETH PARKER", 14},
      {"YES AND NO. -- J. R. R. TOLKIEN", 14},
      {"YES AND NO.\xE2\x80\x94TOLKIEN", 14},
      {"A DASH - IN THE MIDDLE. - AUTHOR", 26},
      {"WORK - LIFE AND PLAY", none},                  // no sentence ends before it
      {"WORDS. - ONE TWO THREE FOUR FIVE SIX", none},  // too long for a name
      {"- TOLKIEN", none},                             // nothing before it
      {"THE END. - ...", none},                        // no letters after it
  };
  for (const Case& c : cases) EXPECT_EQ(attributionStart(c.text), c.start) << c.text;
}

// The first N decodings of a longer list are the list of N.
TEST(Ranking, DoesNotDependOnTheNumberAskedFor) {
  const TempFolder folder;
  const std::string path = (folder.path() / "set.txt").string();
  {
    std::ofstream out(path);
    const auto plain = bench::readCorpus(QB_CORPUS_PATH);
    const auto attributed = bench::readCorpus(QB_SOURCE_DIR "/bench/attributed.tsv");
    ASSERT_GE(plain.size(), 20u);
    ASSERT_GE(attributed.size(), 20u);
    for (size_t i = 0; i < 20; ++i) out << plain[i].cipher << '\n' << attributed[i].cipher << '\n';
    out << "PRNIE ERTO MU IMBT.\n";
  }
  const ProgramRun one = quillenbrooke({"solve", "--json", "--top", "1", "--file", path});
  const ProgramRun five = quillenbrooke({"solve", "--json", "--top", "5", "--file", path});
  const ProgramRun many = quillenbrooke({"solve", "--json", "--top", "200", "--file", path});
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  const auto ones = jsonLines(one.out), fives = jsonLines(five.out), manys = jsonLines(many.out);
  ASSERT_EQ(ones.size(), 41u);
  ASSERT_EQ(fives.size(), ones.size());
  ASSERT_EQ(manys.size(), ones.size());
  for (size_t i = 0; i < ones.size(); ++i) {
    const nlohmann::json& all = manys[i]["solutions"];
    for (const auto* fewer : {&ones[i]["solutions"], &fives[i]["solutions"]}) {
      ASSERT_LE(fewer->size(), all.size()) << ones[i]["cryptogram"];
      for (size_t k = 0; k < fewer->size(); ++k) {
        EXPECT_EQ((*fewer)[k]["text"], all[k]["text"]) << ones[i]["cryptogram"] << " line " << k;
      }
    }
  }
}

// Random texts of random words, signs and dashes: each that holds a letter
// gets a decoding, however little of it the dictionary fits.
TEST(Ranking, AnswersEveryTextWithALetter) {
  std::mt19937 random(20270102);
  const std::string signs[] = {"", ".", ",", "!", "-", "--", "...", "'S", "?"};
  std::ostringstream batch;
  size_t count = 0;
  for (; count < 24; ++count) {
    const int words = 1 + static_cast<int>(random() % 9);
    std::string text;
    for (int w = 0; w < words; ++w) {
      if (w > 0) text += ' ';
      if (random() % 7 == 0) {
        text += signs[random() % std::size(signs)];  // a token without letters, often
        continue;
      }
      const int length = 1 + static_cast<int>(random() % 8);
      for (int k = 0; k < length; ++k) text += static_cast<char>('A' + random() % 26);
      text += signs[random() % std::size(signs)];
    }
    text += " X";  // a letter, whatever came before
    batch << text << '\n';
  }
  const ProgramRun run = quillenbrooke({"solve", "--json", "--top", "1"}, batch.str());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<nlohmann::json> objects = jsonLines(run.out);
  ASSERT_EQ(objects.size(), count);
  for (const nlohmann::json& o : objects) {
    EXPECT_FALSE(o["solutions"].empty()) << o["cryptogram"];
  }
}

TEST(Ranking, SaysHowAnAnswerWasGotWhenNothingFitted) {
  // No dictionary word fits these letters within the share: the share
  // widens, or the key climber settles it, and the answer says which.
  const ProgramRun run =
      quillenbrooke({"solve", "--json", "--top", "1", "AAAAAAB BBBBBBA ABABABAB"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<nlohmann::json> objects = jsonLines(run.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_FALSE(objects[0]["solutions"].empty());
  EXPECT_NE(objects[0]["answer"]["method"], "search");
}

}  // namespace
}  // namespace qb::testing
