#include "request/known_letters.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// The pairs as "QE XT", in cipher order, or the error.
std::string parsed(std::initializer_list<std::string_view> texts) {
  Key::Table known{};
  for (std::string_view text : texts) {
    if (const Status added = addKnownLetters(text, &known); !added.ok()) {
      return "error: " + added.message();
    }
  }
  std::string shown;
  for (size_t c = 0; c < known.size(); ++c) {
    if (isDecided(known[c])) {
      if (!shown.empty()) shown += ' ';
      shown += static_cast<char>('A' + c);
      shown += known[c];
    }
  }
  return shown;
}

TEST(KnownLetters, ReadsPairsAndRefusesWhatIsMalformedOrContradictory) {
  // A trailing comma leaves an empty last piece, which is refused, while a wholly empty text is
  // accepted as no pairs.
  struct Case {
    std::initializer_list<std::string_view> texts;
    std::string expected;
  } cases[] = {
      {{"Q=E,X=T"}, "QE XT"},
      {{"q=e, x = t "}, "QE XT"},
      {{"Q=E", "X=T"}, "QE XT"},
      {{"Q=E,Q=E"}, "QE"},  // the same pair twice says nothing new
      {{"Q=Q"}, "QQ"},      // a letter may stand for itself
      {{""}, ""},
      {{"Q=E,Q=T"}, "error: the cipher letter Q is given as both E and T"},
      {{"Q=E", "X=E"}, "error: the plain letter E is given to both Q and X"},
      {{"QE"}, "error: malformed pair \"QE\": expected CIPHER=PLAIN, such as Q=E"},
      {{"Q="}, "error: malformed pair \"Q=\": expected CIPHER=PLAIN, such as Q=E"},
      {{"=E"}, "error: malformed pair \"=E\": expected CIPHER=PLAIN, such as Q=E"},
      {{"Q=EE"}, "error: malformed pair \"Q=EE\": expected CIPHER=PLAIN, such as Q=E"},
      {{"1=E"}, "error: malformed pair \"1=E\": expected CIPHER=PLAIN, such as Q=E"},
      {{"Q=E,"}, "error: malformed pair \"\": expected CIPHER=PLAIN, such as Q=E"},
      {{"\xc3\x89=E"}, "error: malformed pair \"\xc3\x89=E\": expected CIPHER=PLAIN, such as Q=E"},
  };
  // The label dereferences begin(), so every row needs at least one text; a failure names only the
  // first.
  for (const Case& c : cases) EXPECT_EQ(parsed(c.texts), c.expected) << *c.texts.begin();
}

}  // namespace
}  // namespace qb
