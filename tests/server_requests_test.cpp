// The web API's request bodies: what a checked request holds, and which
// bodies are refused. (Each refusal's status and message over HTTP is in
// server_api_test.cpp.)
#include <gtest/gtest.h>

#include "server/requests.h"

namespace qb {
namespace {

TEST(SolveRequest, DefaultsAndGivenValues) {
  SolveRequest defaults;
  const Status defaultsChecked = parseSolveRequest(R"({"cryptogram": "ABC DEF"})", &defaults);
  ASSERT_TRUE(defaultsChecked.ok()) << defaultsChecked.message();
  EXPECT_EQ(defaults.cryptogram, "ABC DEF");
  EXPECT_EQ(defaults.options.top, 5u);
  EXPECT_DOUBLE_EQ(defaults.options.skipFraction, 0.1);
  EXPECT_EQ(defaults.options.timeLimit, std::chrono::seconds(30));
  EXPECT_EQ(keyText(defaults.options.known), std::string(26, '*'));
  EXPECT_EQ(defaults.options.wordBreaks, WordBreaks::kAuto);

  SolveRequest given;
  const Status givenChecked = parseSolveRequest(
      R"({"cryptogram": "ABC", "top": 100, "skip": 25.5, "known": "q=e, X=T", "timeLimit": 0.25})",
      &given);
  ASSERT_TRUE(givenChecked.ok()) << givenChecked.message();
  const SolveOptions& o = given.options;
  EXPECT_EQ(o.top, 100u);
  EXPECT_DOUBLE_EQ(o.skipFraction, 0.255);
  EXPECT_EQ(o.timeLimit, std::chrono::milliseconds(250));
  EXPECT_EQ(o.known['Q' - 'A'], 'E');
  EXPECT_EQ(o.known['X' - 'A'], 'T');
  for (const WordBreaks w : {WordBreaks::kAuto, WordBreaks::kKept, WordBreaks::kNone}) {
    SolveRequest reading;
    const Status readingChecked = parseSolveRequest(
        R"({"cryptogram": "ABC", "wordBreaks": ")" + std::string(wordBreaksName(w)) + "\"}",
        &reading);
    ASSERT_TRUE(readingChecked.ok()) << readingChecked.message();
    EXPECT_EQ(reading.options.wordBreaks, w);
  }

  // null stands for a field left out.
  SolveRequest nulls;
  const Status nullsChecked = parseSolveRequest(
      R"({"cryptogram": "ABC", "top": null, "skip": null, "known": null, "timeLimit": null})",
      &nulls);
  ASSERT_TRUE(nullsChecked.ok()) << nullsChecked.message();
  EXPECT_EQ(nulls.options.top, 5u);
}

TEST(SolveRequest, LimitsAreInclusive) {
  for (const char* body : {R"({"cryptogram": "A", "top": 1, "skip": 0, "timeLimit": 120})",
                           R"({"cryptogram": "A", "skip": 100})"}) {
    SolveRequest request;
    const Status checked = parseSolveRequest(body, &request);
    EXPECT_TRUE(checked.ok()) << body << checked.message();
  }
  for (const char* body :
       {R"({"cryptogram": "A", "top": 101})", R"({"cryptogram": "A", "skip": -0.5})",
        R"({"cryptogram": "A", "timeLimit": 120.001})", R"({"cryptogram": "A", "timeLimit": -1})",
        R"({"cryptogram": "A", "top": 18446744073709551616})"}) {
    SolveRequest request;
    EXPECT_FALSE(parseSolveRequest(body, &request).ok()) << body;
  }
}

// Characters, not bytes: 4000 of any script are taken.
TEST(SolveRequest, TheLengthLimitCountsCharacters) {
  std::string accented;
  for (int i = 0; i < 4000; ++i) accented += "\xc3\xa9";  // é
  EXPECT_EQ(characterCount(accented), 4000u);
  SolveRequest within;
  EXPECT_TRUE(parseSolveRequest(R"({"cryptogram": ")" + accented + "\"}", &within).ok());
  SolveRequest over;
  const Status overChecked = parseSolveRequest(R"({"cryptogram": ")" + accented + "x\"}", &over);
  ASSERT_FALSE(overChecked.ok());
  EXPECT_EQ(overChecked.message(), "the cryptogram has 4001 characters; at most 4000 are taken");
  EXPECT_EQ(characterCount("\xf0\x9f\x94\x91 key"), 5u);  // one emoji, a blank, three letters
}

TEST(SolveRequest, MessagesNameTheProblem) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"cryptogram": "A", "top": "5"})", R"("top" must be a whole number from 1 to 100)"},
      {R"({"cryptogram": "A", "skip": true})",
       R"("skip" must be a number from 0 to 100 (a percentage))"},
      {R"({"cryptogram": "A", "timeLimit": 0})",
       R"("timeLimit" must be a number above 0 and at most 120 seconds)"},
      {R"({"cryptogram": "A", "known": "Q=E,Q=T"})",
       R"("known": the cipher letter Q is given as both E and T)"},
      {R"({"cryptogram": ["A"]})", R"("cryptogram" must be a string)"},
      {R"({"cryptogram": "A", "wordBreaks": "no"})", R"("wordBreaks" must be auto, kept or none)"},
      {R"({"cryptogram": "A", "wordBreaks": 1})", R"("wordBreaks" must be a string)"},
      {R"({"Cryptogram": "A"})", R"(missing field "cryptogram")"},
      {R"({"cryptogram": "A", "Top": 1})", R"(unknown field "Top")"},
      {R"("A")", "the body must be a JSON object"},
      {"{\"cryptogram\": \"A\xff\"}", "malformed JSON: "},
      {R"({"cryptogram": "A",})", "malformed JSON: parse error at line 1, column 20: syntax error"},
      // Numbers no double holds: the field is named.
      {R"({"cryptogram": "ABC", "top": 1e400})", R"("top": number overflow parsing '1e400')"},
      {R"({"cryptogram": "A", "timeLimit": -1E999, "top": 1})", R"("timeLimit": number overflow)"},
      {R"({"cryptogram": "A", "skip": 1e309})", R"("skip": number overflow)"},
      {R"([1e400])", "malformed JSON: number overflow"},
  };
  for (const auto& c : cases) {
    SolveRequest checked;
    const Status refused = parseSolveRequest(c.body, &checked);
    EXPECT_TRUE(refused.isInvalidArgument()) << c.body;
    EXPECT_TRUE(refused.message().starts_with(c.error)) << c.body << "\n" << refused.message();
  }
}

TEST(EncryptRequest, TextAndSeed) {
  EncryptRequest seeded;
  const Status seededChecked =
      parseEncryptRequest(R"({"text": "Hello", "seed": 18446744073709551615})", &seeded);
  ASSERT_TRUE(seededChecked.ok()) << seededChecked.message();
  EXPECT_EQ(seeded.text, "Hello");
  EXPECT_EQ(seeded.seed, UINT64_MAX);
  EncryptRequest unseeded;
  const Status unseededChecked =
      parseEncryptRequest(R"({"text": "Hello", "seed": null})", &unseeded);
  ASSERT_TRUE(unseededChecked.ok()) << unseededChecked.message();
  EXPECT_FALSE(unseeded.seed);
  for (const char* body : {R"({"text": ""})", R"({"text": "a", "seed": 1.5})",
                           R"({"text": "a", "seed": "7"})", R"({"text": "a", "key": "x"})"}) {
    EncryptRequest request;
    EXPECT_FALSE(parseEncryptRequest(body, &request).ok()) << body;
  }
}

}  // namespace
}  // namespace qb
