#include "bench/corpus.h"

#include <fstream>
#include <random>

#include "search/encipher.h"

namespace qb::bench {

std::vector<Quotation> readCorpus(const std::string& path) {
  std::vector<Quotation> quotations;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    // Lines without a tab are skipped; with several, the first one splits, so "A\tB\tC" gives
    // cipher "A" and plain "B\tC".
    if (tab == std::string::npos) continue;
    quotations.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return quotations;
}

std::vector<Quotation> readPlainQuotations(const std::string& path, uint64_t seed) {
  std::vector<Quotation> out;
  std::ifstream in(path);
  std::mt19937_64 random(seed);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skipped before a key is drawn, so blank lines don't change the keys of later quotations.
    if (line.empty()) continue;
    out.push_back({encipher(line, randomCipherKey(random)), line});
  }
  return out;
}

bool QuotationSource::takeOption(int argc, char** argv, int* i) {
  const std::string arg = argv[*i];
  // An option without a value after it is refused too, with *i left where it was.
  if (*i + 1 >= argc || (arg != "--plain" && arg != "--seed")) return false;
  const std::string value = argv[++*i];
  if (arg == "--plain") {
    plainFile = value;
  } else {
    seed = std::stoull(value);
  }
  return true;
}

std::vector<Quotation> QuotationSource::read() const {
  return plainFile.empty() ? readCorpus(corpus) : readPlainQuotations(plainFile, seed);
}

}  // namespace qb::bench
