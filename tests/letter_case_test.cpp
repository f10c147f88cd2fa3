#include "words/letter_case.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(InCaseOf, CarriesEachLettersCaseFromTheCryptogram) {
  struct Case {
    std::string_view cryptogram, decoded, expected;
  } cases[] = {
      {"GSV HVXIVG", "THE SECRET", "THE SECRET"},
      {"gsv hvxivg.", "THE SECRET.", "the secret."},
      {"Gsv Hvxivg", "THE SECRET", "The Secret"},
      {"gSv HvXiVg", "THE SECRET", "tHe SeCrEt"},
      // Undecided letters stay marked; what is not a letter is not touched.
      {"gsv qzab", "THE ****", "the ****"},
      {"r'n 42 \xc3\xa9z",
       "I'M 42 \xc3\xa9"
       "A",
       "i'm 42 \xc3\xa9"
       "a"},
      // Only a-z counts as lower case, as only A-Z is a cipher letter.
      {"\xe0zz", "XAA", "Xaa"},
      // Texts of different lengths: past the shorter one, nothing changes.
      {"ab", "XYZ", "xyZ"},
      {"abcd", "XY", "xy"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inCaseOf(c.cryptogram, c.decoded), c.expected) << c.cryptogram;
  }
}

TEST(InCaseOf, WithoutWordBreaksGoesByLetterOrder) {
  struct Case {
    std::string_view cryptogram, decoded, expected;
  } cases[] = {
      {"gsvhv xivgl", "THESE CRETS", "these crets"},
      {"Gsvhv Xivgl", "THE SECRETS", "The seCrets"},
      {"GSVHV xivgl", "THE SECRET *", "THE SEcret *"},
      // Letters beyond the cryptogram's keep their case.
      {"ab", "X Y Z", "x y Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inCaseOf(c.cryptogram, c.decoded, false), c.expected) << c.cryptogram;
  }
}

}  // namespace
}  // namespace qb
