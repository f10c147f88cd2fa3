// Reading and solving cryptograms without word breaks on arbitrary bytes:
// the first byte picks the reading and the number of decodings, the rest is
// the text. Every decoding must keep the text's letters, one for one, and
// its known letters; a short time limit keeps each input quick, a long one
// (up to 4,096 bytes) included.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "pipeline/nobreak_solve.h"
#include "scoring/language_model.h"
#include "tests/test_support.h"
#include "words/word_breaks.h"

namespace {

size_t letterCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4097) return 0;
  static std::unique_ptr<qb::LanguageModel> model;
  static const qb::Status loaded = qb::loadEnglishModel(qb::defaultModelPath(), &model);
  if (!model) {
    std::cerr << loaded.message() << "\n";
    std::abort();
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto breaks = static_cast<qb::WordBreaks>(data[0] % 3);
  if (!qb::readWithoutBreaks(text, breaks) && breaks != qb::WordBreaks::kKept) return 0;
  qb::SolveOptions options;
  options.top = 1 + data[0] / 3 % 4;
  options.timeLimit = std::chrono::milliseconds(50);
  options.helperThread = (data[0] & 0x80) != 0;
  if (data[0] & 0x40) options.known['Q' - 'A'] = 'E';
  static const qb::SolveResources resources =
      qb::testing::shippedResources(qb::testing::shippedTables(), model.get());
  const qb::SolveResult result = qb::solveWithoutBreaks(text, options, resources);
  if (result.solutions.size() > options.top) std::abort();
  for (const qb::Solution& s : result.solutions) {
    if (letterCount(s.text) != letterCount(text) || s.key.size() != 26) {
      std::cerr << "decoding [" << s.text << "] of [" << text << "]\n";
      std::abort();
    }
    if ((data[0] & 0x40) && text.find_first_of("Qq") != std::string::npos &&
        s.key['Q' - 'A'] != 'E') {
      std::abort();
    }
  }
  return 0;
}
