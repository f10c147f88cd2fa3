// Cracks every quotation of a set through the console's whole run, with
// the report going nowhere, and prints each time and a summary naming the
// slowest.
//
// Usage: qb_corpus_run [CORPUS] [--plain FILE] [--seed N] [--quiet]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "console/report_printer.h"
#include "pipeline/cracking_run.h"
#include "words/word_lists.h"

namespace {

// Reports each write as done in full, so the printer's work is timed without the cost of a
// terminal or file.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

int main(int argc, char** argv) {
  qb::bench::QuotationSource source{QB_CORPUS_PATH};
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    // Must come first: the last branch takes whatever is left as the corpus path, and a later path
    // replaces an earlier one.
    if (source.takeOption(argc, argv, &i)) continue;
    if (std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
    } else {
      source.corpus = argv[i];
    }
  }
  const auto quotations = source.read();
  // An unreadable file ends here too. Past this point there is at least one time, which the median
  // and the slowest rely on.
  if (quotations.empty()) {
    std::fprintf(stderr, "no quotations in %s\n", source.name().c_str());
    return 1;
  }
  const qb::WordTables tables =
      qb::loadWordTables(qb::builtinFinalText(), qb::builtinContractionsText());
  NullBuffer nullBuffer;
  std::ostream nowhere(&nullBuffer);
  std::vector<double> millis;
  for (size_t i = 0; i < quotations.size(); ++i) {
    // Made before the clock starts, so only the cracking and its reporting are timed.
    qb::ReportPrinter printer(nowhere, false);
    const auto start = std::chrono::steady_clock::now();
    qb::crackCryptogram(quotations[i].cipher, tables.words, tables.contractionWords, {}, printer);
    // Taken before the line below is printed, so the output of this program stays out of the
    // times.
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    millis.push_back(took.count());
    if (!quiet)
      std::printf("%4zu %10.3f ms  %s\n", i + 1, took.count(), quotations[i].cipher.c_str());
  }
  // Sorts a copy, because millis must stay in the order of the quotations for an index to name its
  // cryptogram.
  std::vector<double> sorted = millis;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (double m : millis) total += m;
  const size_t n = sorted.size();
  // An even count takes the mean of the middle two: times 1, 2, 4 and 9 give 3.
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  // The position in millis is also that of the quotation; of equal times the first is named.
  const size_t slowest =
      static_cast<size_t>(std::max_element(millis.begin(), millis.end()) - millis.begin());
  std::printf("%s: quotations %zu  total %.1f ms  median %.3f ms  max %.1f ms (%s)\n",
              source.name().c_str(), n, total, median, sorted.back(),
              quotations[slowest].cipher.c_str());
  return 0;
}
