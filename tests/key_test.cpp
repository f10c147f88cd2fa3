#include "search/key.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// The key's table as 26 characters, '.' for NUL.
std::string shown(const Key& key) {
  std::string s;
  for (char c : key.getKey()) s += c == 0 ? '.' : c;
  return s;
}

TEST(Key, NewKeyIsEmptyAndGood) {
  const Key key;
  EXPECT_FALSE(key.isBadKey());
  EXPECT_EQ(shown(key), std::string(26, '.'));
}

TEST(Key, AddInfoWritesEachPositionLaterOnesWinning) {
  // In the first row A takes X, B takes Y, then the second A overwrites X with Z. In A1B the 1
  // uses up Y, so B still gets Z.
  struct Case {
    std::string_view cipher, plain, expected;
  } cases[] = {
      {"ABA", "XYZ", "ZY........................"},
      {"AB", "XYZ", "XY........................"},
      {"THE", "THE", "....E..H...........T......"},
      {"", "", ".........................."},
      // Outside what the search passes: no crash, the rest is recorded.
      {"A1B", "XYZ", "XZ........................"},
      {"ABC", "X", "X........................."},
  };
  for (const Case& c : cases) {
    Key key;
    key.addInfo(c.cipher, c.plain);
    EXPECT_EQ(shown(key), c.expected) << c.cipher << " " << c.plain;
  }
}

TEST(Key, AddInfoWithABaseCopiesItsDecidedLetters) {
  Key base;
  base.addInfo("AB", "XY");
  Key key;
  key.addInfo("C", "Z", base);
  EXPECT_EQ(shown(key), "XYZ.......................");
  // The merge goes one way: the base must not pick up C.
  EXPECT_EQ(shown(base), "XY........................");
  EXPECT_FALSE(key.isBadKey());
}

TEST(Key, MergingABadKeyCopiesNothing) {
  Key bad;
  bad.makeBad();
  Key key;
  key.addInfo("", "", bad);
  EXPECT_EQ(shown(key), std::string(26, '.'));
  // The bad mark stays with the base and does not pass to the key that merged it.
  EXPECT_FALSE(key.isBadKey());
}

TEST(Key, MakeBadKeepsTheLetters) {
  Key key;
  key.addInfo("AB", "TO");
  key.makeBad();
  EXPECT_TRUE(key.isBadKey());
  EXPECT_EQ(shown(key), "TO........................");
}

}  // namespace
}  // namespace qb
