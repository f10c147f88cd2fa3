// The shared quotation corpus: cryptograms with their plain texts.
#ifndef QB_BENCH_CORPUS_H_
#define QB_BENCH_CORPUS_H_

#include <cstdint>
#include <string>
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

}  // namespace qb::bench

#endif  // QB_BENCH_CORPUS_H_
