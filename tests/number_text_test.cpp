/*
 * Pins down how numberText writes a double and which texts parseNumber accepts, first through
 * fixed tables and then by running one into the other. The tables fix exact spellings and
 * refusals. The last test sends random doubles through numberText and back through parseNumber,
 * where only the identical value passes.
 */
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace qb {
namespace {

// Plain notation covers 0.001 up to just below 1e7, and beyond that the E form takes over:
// 9999999.0 stays plain while 1e7 becomes 1.0E7. Products such as 0.07 * 100 carry a rounding
// error that the text must show.
TEST(NumberText, ShortestFormWithADigitAfterThePoint) {
  struct Case {
    double value;
    std::string_view text;
  } cases[] = {
      {10.0, "10.0"},
      {0.07 * 100, "7.000000000000001"},
      {0.29 * 100, "28.999999999999996"},
      {0.57 * 100, "56.99999999999999"},
      {0.125 * 100, "12.5"},
      {-0.1 * 100, "-10.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.001, "0.001"},
      {9999999.0, "9999999.0"},
      {1e7, "1.0E7"},
      {1e10, "1.0E10"},
      {1.5e-5, "1.5E-5"},
      {0.000999, "9.99E-4"},
      {-2.5e12, "-2.5E12"},
      {1e300, "1.0E300"},
      {std::numeric_limits<double>::denorm_min(), "5.0E-324"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

// The two ends of the range differ: 1e-400 underflows to 0.0 and is accepted, while 1e400 gives no
// value.
TEST(ParseNumber, ReadsDecimalNumbersWithBlanksAround) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
  } cases[] = {
      {"7", 7.0},
      {"12.5", 12.5},
      {"-10", -10.0},
      {"+3", 3.0},
      {"  29  ", 29.0},
      {"\t5\t", 5.0},
      {"0", 0.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e2", 100.0},
      {"1.5E-1", 0.15},
      {"2e+3", 2000.0},
      {"1e-400", 0.0},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"1,5", std::nullopt},
      {"NaN", std::nullopt},
      {"Infinity", std::nullopt},
      {"-Infinity", std::nullopt},
      {"1e400", std::nullopt},
      {"0x10", std::nullopt},
      {"1 2", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"--1", std::nullopt},
      {"5%", std::nullopt},
      {"12d", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << "[" << c.text << "]";
}

TEST(NumberText, ReadsBackAsTheSameDouble) {
  std::mt19937_64 random(42);
  // Exponents down to -320 reach the subnormal doubles. Near 308 the factor of up to 10 can
  // overflow, as 10^307.9 times 9 does, and such values are skipped below.
  std::uniform_real_distribution<double> exponent(-320, 308);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::pow(10.0, exponent(random)) * (random() % 2 ? 1 : -1) *
                         std::uniform_real_distribution<double>(1, 10)(random);
    if (!std::isfinite(value)) continue;
    std::string text = numberText(value);
    // The scientific form's E reads as an exponent as well.
    const std::optional<double> back = parseNumber(text);
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(*back, value) << text;
  }
}

}  // namespace
}  // namespace qb
