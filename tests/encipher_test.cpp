#include "search/encipher.h"

#include <gtest/gtest.h>

#include <set>

namespace qb {
namespace {

TEST(Encipher, KeysArePermutationsWithoutFixedLetters) {
  std::mt19937_64 random(1234);
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::array<char, 26> key = randomCipherKey(random);
    std::set<char> letters(key.begin(), key.end());
    // 26 distinct characters, all within A to Z by the checks below, make the key a permutation.
    ASSERT_EQ(letters.size(), 26u);
    for (int c = 0; c < 26; ++c) {
      ASSERT_GE(key[c], 'A');
      ASSERT_LE(key[c], 'Z');
      ASSERT_NE(key[c], 'A' + c);
    }
    seen.insert(std::string(key.begin(), key.end()));
  }
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(Encipher, TheSameSeedGivesTheSameKey) {
  std::mt19937_64 a(99), b(99);
  EXPECT_EQ(randomCipherKey(a), randomCipherKey(b));
}

TEST(Encipher, ReplacesLettersAndKeepsEverythingElse) {
  std::array<char, 26> key;
  // The remainder wraps the end round: c = 25 gives 26 % 26 = 0, so plain Z becomes A.
  for (int c = 0; c < 26; ++c) key[c] = static_cast<char>('A' + (c + 1) % 26);
  EXPECT_EQ(encipher("Hello, World! 42 'z' \xe9", key), "IFMMP, XPSME! 42 'A' \xe9");
  // The other way round: cipher B stands for plain A, cipher A for plain Z.
  EXPECT_EQ(plainLetters(key), "ZABCDEFGHIJKLMNOPQRSTUVWXY");
}

}  // namespace
}  // namespace qb
