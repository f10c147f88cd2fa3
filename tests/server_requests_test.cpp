// The web API's request bodies: what a checked request holds, and which
// bodies are refused. (Each refusal's status and message over HTTP is in
// server_api_test.cpp.)
#include <gtest/gtest.h>

#include "server/requests.h"

namespace qb {
namespace {

// Checked carries either a request or an error text. Each ASSERT on the request comes before it is
// dereferenced, so a refused body ends the test with its error instead of reading an empty result.
TEST(SolveRequest, DefaultsAndGivenValues) {
  const Checked<SolveRequest> defaults = parseSolveRequest(R"({"cryptogram": "ABC DEF"})");
  ASSERT_TRUE(defaults.request) << defaults.error;
  EXPECT_EQ(defaults.request->cryptogram, "ABC DEF");
  EXPECT_EQ(defaults.request->options.top, 5u);
  // The body gives skip as a percentage, while the options hold a fraction: the default 0.1 is 10
  // percent, and the 25.5 below becomes 0.255.
  EXPECT_DOUBLE_EQ(defaults.request->options.skipFraction, 0.1);
  EXPECT_EQ(defaults.request->options.timeLimit, std::chrono::seconds(30));
  // One star for each cipher letter means that no letter is fixed beforehand.
  EXPECT_EQ(keyText(defaults.request->options.known), std::string(26, '*'));
  EXPECT_EQ(defaults.request->options.wordBreaks, WordBreaks::kAuto);

  const Checked<SolveRequest> given = parseSolveRequest(
      R"({"cryptogram": "ABC", "top": 100, "skip": 25.5, "known": "q=e, X=T", "timeLimit": 0.25})");
  ASSERT_TRUE(given.request) << given.error;
  const SolveOptions& o = given.request->options;
  EXPECT_EQ(o.top, 100u);
  EXPECT_DOUBLE_EQ(o.skipFraction, 0.255);
  // Fractions of a second must survive: cut to whole seconds, 0.25 would become a limit of zero.
  EXPECT_EQ(o.timeLimit, std::chrono::milliseconds(250));
  // The table is indexed by cipher letter and holds the plain one, both in capitals, though the
  // body wrote "q=e" in small letters and put a blank after the comma.
  EXPECT_EQ(o.known['Q' - 'A'], 'E');
  EXPECT_EQ(o.known['X' - 'A'], 'T');
  // The names are taken from wordBreaksName, so this fails if the parser and that function ever
  // disagree on a spelling.
  for (const WordBreaks w : {WordBreaks::kAuto, WordBreaks::kKept, WordBreaks::kNone}) {
    const Checked<SolveRequest> reading = parseSolveRequest(
        R"({"cryptogram": "ABC", "wordBreaks": ")" + std::string(wordBreaksName(w)) + "\"}");
    ASSERT_TRUE(reading.request) << reading.error;
    EXPECT_EQ(reading.request->options.wordBreaks, w);
  }

  // null stands for a field left out.
  const Checked<SolveRequest> nulls = parseSolveRequest(
      R"({"cryptogram": "ABC", "top": null, "skip": null, "known": null, "timeLimit": null})");
  ASSERT_TRUE(nulls.request) << nulls.error;
  EXPECT_EQ(nulls.request->options.top, 5u);
}

TEST(SolveRequest, LimitsAreInclusive) {
  // The lower end of timeLimit is missing here because it is exclusive: 0 is refused, as the table
  // of messages below checks.
  for (const char* body : {R"({"cryptogram": "A", "top": 1, "skip": 0, "timeLimit": 120})",
                           R"({"cryptogram": "A", "skip": 100})"}) {
    EXPECT_TRUE(parseSolveRequest(body).request) << body << parseSolveRequest(body).error;
  }
  // Values just past a limit, such as 120.001, catch rounding before the comparison. The last one
  // is 2^64, one more than an unsigned 64-bit integer can hold.
  for (const char* body :
       {R"({"cryptogram": "A", "top": 101})", R"({"cryptogram": "A", "skip": -0.5})",
        R"({"cryptogram": "A", "timeLimit": 120.001})", R"({"cryptogram": "A", "timeLimit": -1})",
        R"({"cryptogram": "A", "top": 18446744073709551616})"}) {
    EXPECT_FALSE(parseSolveRequest(body).request) << body;
  }
}

// Characters, not bytes: 4000 of any script are taken.
TEST(SolveRequest, TheLengthLimitCountsCharacters) {
  std::string accented;
  // Each é takes two bytes, so this text is 8000 bytes long and a limit counted in bytes would
  // refuse it.
  for (int i = 0; i < 4000; ++i) accented += "\xc3\xa9";  // é
  EXPECT_EQ(characterCount(accented), 4000u);
  EXPECT_TRUE(parseSolveRequest(R"({"cryptogram": ")" + accented + "\"}").request);
  const Checked<SolveRequest> over = parseSolveRequest(R"({"cryptogram": ")" + accented + "x\"}");
  ASSERT_FALSE(over.request);
  EXPECT_EQ(over.error, "the cryptogram has 4001 characters; at most 4000 are taken");
  // The emoji's four bytes count once, so 8 bytes make 5 characters.
  EXPECT_EQ(characterCount("\xf0\x9f\x94\x91 key"), 5u);  // one emoji, a blank, three letters
}

// Field names are case-sensitive, and a missing field is reported ahead of an unknown one:
// "Cryptogram" gives the missing "cryptogram". In the body with the trailing comma, column 20 is
// the closing brace, where the parser expected another field.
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
    const Checked<SolveRequest> checked = parseSolveRequest(c.body);
    EXPECT_FALSE(checked.request) << c.body;
    // Only the start is compared, so a table entry may leave out the JSON parser's own wording
    // that follows it.
    EXPECT_TRUE(checked.error.starts_with(c.error)) << c.body << "\n" << checked.error;
  }
}

TEST(EncryptRequest, TextAndSeed) {
  // This seed is 2^64 - 1. Read through a double it would round to 2^64, so the parser has to keep
  // it as an integer.
  const Checked<EncryptRequest> seeded =
      parseEncryptRequest(R"({"text": "Hello", "seed": 18446744073709551615})");
  ASSERT_TRUE(seeded.request) << seeded.error;
  EXPECT_EQ(seeded.request->text, "Hello");
  EXPECT_EQ(seeded.request->seed, UINT64_MAX);
  const Checked<EncryptRequest> unseeded =
      parseEncryptRequest(R"({"text": "Hello", "seed": null})");
  ASSERT_TRUE(unseeded.request) << unseeded.error;
  // A null seed leaves the optional empty, which differs from a seed of 0.
  EXPECT_FALSE(unseeded.request->seed);
  // Refused in turn: an empty text, a fractional seed, a seed in quotes and a field that the
  // request does not know.
  for (const char* body : {R"({"text": ""})", R"({"text": "a", "seed": 1.5})",
                           R"({"text": "a", "seed": "7"})", R"({"text": "a", "key": "x"})"}) {
    EXPECT_FALSE(parseEncryptRequest(body).request) << body;
  }
}

}  // namespace
}  // namespace qb
