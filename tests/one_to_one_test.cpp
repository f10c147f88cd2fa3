#include "search/one_to_one.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

namespace qb {
namespace {

using Domains = std::array<uint32_t, 26>;

// Every one-to-one choice for the letters, tried one by one: the options
// that some choice uses, or nothing when there is no choice.
bool narrowByTrying(uint32_t letters, Domains& domain) {
  std::vector<int> order;
  for (uint32_t rest = letters; rest; rest &= rest - 1) order.push_back(std::countr_zero(rest));
  Domains used{};
  std::vector<int> chosen(order.size());
  bool any = false;
  auto choose = [&](auto&& self, size_t i, uint32_t taken) -> void {
    if (i == order.size()) {
      any = true;
      for (size_t j = 0; j < order.size(); ++j) {
        used[static_cast<size_t>(order[j])] |= 1u << chosen[j];
      }
      return;
    }
    for (uint32_t f = domain[static_cast<size_t>(order[i])] & ~taken; f; f &= f - 1) {
      chosen[i] = std::countr_zero(f);
      self(self, i + 1, taken | 1u << chosen[i]);
    }
  };
  choose(choose, 0, 0);
  for (int x : order) domain[static_cast<size_t>(x)] = used[static_cast<size_t>(x)];
  return any;
}

TEST(OneToOne, KeepsExactlyTheOptionsThatSomeChoiceUses) {
  std::mt19937 random(26);
  int narrowed = 0, impossible = 0;
  for (int round = 0; round < 20000; ++round) {
    // A few letters over a few plain letters, so that choices are tight.
    const int plains = 1 + static_cast<int>(random() % 8);
    const int count = 1 + static_cast<int>(random() % 7);
    uint32_t letters = 0;
    Domains domain{};
    for (int i = 0; i < count; ++i) {
      const int x = static_cast<int>(random() % 26);
      letters |= 1u << x;
      // Plain letters spread over the alphabet, each option kept by chance.
      for (int p = 0; p < plains; ++p) {
        if (random() % 3 != 0) domain[static_cast<size_t>(x)] |= 1u << ((p * 5 + round) % 26);
      }
    }
    Domains expected = domain, actual = domain;
    const bool possible = narrowByTrying(letters, expected);
    ASSERT_EQ(narrowToOneToOne(letters, actual), possible) << round;
    if (!possible) {
      ++impossible;
      continue;
    }
    for (uint32_t rest = letters; rest; rest &= rest - 1) {
      const size_t x = static_cast<size_t>(std::countr_zero(rest));
      ASSERT_EQ(actual[x], expected[x]) << "round " << round << ", letter " << x;
      narrowed += actual[x] != domain[x] ? 1 : 0;
    }
  }
  // The cases are tight enough to narrow often and to fail sometimes.
  EXPECT_GT(narrowed, 1000);
  EXPECT_GT(impossible, 1000);
}

TEST(OneToOne, LeavesLettersOutsideTheSetAlone) {
  Domains domain{};
  domain[0] = 0b1;
  domain[1] = 0b11;
  domain[2] = 0b1;  // not in the set: it would clash with letter 0
  ASSERT_TRUE(narrowToOneToOne(0b11, domain));
  EXPECT_EQ(domain[0], 0b1u);
  EXPECT_EQ(domain[1], 0b10u);
  EXPECT_EQ(domain[2], 0b1u);
  EXPECT_FALSE(narrowToOneToOne(0b101, domain));
}

}  // namespace
}  // namespace qb
