// The shared quotation corpus: cryptograms with their plain texts.
#ifndef QB_BENCH_CORPUS_H_
#define QB_BENCH_CORPUS_H_

#include <string>
#include <vector>

namespace qb::bench {

struct Quotation {
  std::string cipher;
  std::string plain;
};

// Reads "cipher TAB plain" lines; an unreadable file gives no quotations.
std::vector<Quotation> readCorpus(const std::string& path);

}  // namespace qb::bench

#endif  // QB_BENCH_CORPUS_H_
