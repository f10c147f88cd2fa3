// The cracking run on arbitrary bytes, checked against the plain reference
// search: the same report, line for line. The harness keeps inputs short so
// that no single one searches for long. The same bytes, upper-cased and put
// back in their own case, must come back as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/fuzz/fuzz_tables.h"
#include "tests/reference_search.h"
#include "tests/test_support.h"
#include "words/letter_case.h"
#include "words/word_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 96) return 0;
  static constexpr double kFractions[] = {0, 0.1, 0.34, 0.5, 1, -0.1, 2};
  const double fraction = kFractions[data[0] % std::size(kFractions)];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (qb::inCaseOf(text, qb::upperCase(text)) != text) {
    std::cerr << "the case of [" << text << "] is not kept\n";
    std::abort();
  }
  const qb::WordTables& tables = qb::fuzzing::smallTables();
  const std::string real = qb::testing::crackReport(text, tables, fraction);
  const auto expected =
      qb::testing::referenceReport(text, tables.words, tables.contractionWords, fraction, 200'000);
  if (expected && real != *expected) {
    std::cerr << "reports differ for [" << text << "] at " << fraction << "\n--- fast\n"
              << real << "--- reference\n"
              << *expected;
    std::abort();
  }
  return 0;
}
