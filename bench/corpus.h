// The shared quotation corpus: cryptograms with their plain texts.
#ifndef QB_BENCH_CORPUS_H_
#define QB_BENCH_CORPUS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qb::bench {

struct Quotation {
  std::string cipher;
  std::string plain;
};

// Reads "cipher TAB plain" lines; an unreadable file gives no quotations.
std::vector<Quotation> readCorpus(const std::string& path);

// Reads plain quotations, one a line, and enciphers each with its own random
// key (no letter standing for itself), drawn in turn from one generator
// seeded with `seed`; the same file and seed give the same cryptograms.
std::vector<Quotation> readPlainQuotations(const std::string& path, uint64_t seed);

// The quotation set named by a bench program's arguments: a corpus file
// (cipher TAB plain), or with --plain FILE plain quotations enciphered with
// keys seeded by --seed N (1 by default).
struct QuotationSource {
  explicit QuotationSource(std::string defaultCorpus) : corpus(std::move(defaultCorpus)) {}

  std::string corpus;
  std::string plainFile;
  uint64_t seed = 1;

  // Takes --plain or --seed at argv[*i] with its value, moving *i past it;
  // false for any other argument.
  bool takeOption(int argc, char** argv, int* i);
  [[nodiscard]] std::vector<Quotation> read() const;
  // The set's name for reports: the file read.
  [[nodiscard]] const std::string& name() const { return plainFile.empty() ? corpus : plainFile; }
};

}  // namespace qb::bench

#endif  // QB_BENCH_CORPUS_H_
