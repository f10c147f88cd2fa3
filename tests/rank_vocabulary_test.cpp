// The words of a pattern are those spelled with it in letters a-z alone,
// upper-cased, in the order of their ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scoring/vocabulary.h"

namespace qb {
namespace {

TEST(Vocabulary, GivesTheWordsOfAPatternInTheOrderOfTheirIds) {
  const std::vector<std::string> spelled = {"abc", "aba", "xyz", "ab'c", "abcd", "zzz",
                                            "Abc", "",    "bab", "cdc",  "a",    "b"};
  const Vocabulary vocabulary(static_cast<int32_t>(spelled.size()),
                              [&](int32_t id) -> std::string_view { return spelled[id]; });
  auto like = [&](std::string_view part, std::string_view known) {
    std::vector<std::string> words;
    vocabulary.forEachLike(part, known, [&](std::string_view w) { words.emplace_back(w); });
    return words;
  };
  const struct {
    std::string_view part, known;
    std::vector<std::string> words;
  } cases[] = {{"QRS", "", {"ABC", "XYZ"}},
               {"QRQ", "", {"ABA", "BAB", "CDC"}},
               {"QQQ", "", {"ZZZ"}},
               {"QRST", "", {"ABCD"}},
               {"Q", "", {"A", "B"}},
               {"QQ", "", {}},
               {"", "", {}},
               {std::string_view("QRSTUVWXYZQRSTUVWXYZQRSTUVWXYZQRSTUVWXYZ"), "", {}},
               // Known letters keep the words that have them in their places.
               {"QRS", "***", {"ABC", "XYZ"}},
               {"QRS", "A**", {"ABC"}},
               {"QRS", "**Z", {"XYZ"}},
               {"QRS", "X*C", {}},
               {"QRQ", "*A*", {"BAB"}},
               {"QRQ", "C*C", {"CDC"}},
               // A known part of another length matches nothing.
               {"QRS", "A*", {}}};
  for (const auto& c : cases) EXPECT_EQ(like(c.part, c.known), c.words) << c.part << " " << c.known;
}

}  // namespace
}  // namespace qb
