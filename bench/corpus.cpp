#include "bench/corpus.h"

#include <fstream>

namespace qb::bench {

std::vector<Quotation> readCorpus(const std::string& path) {
  std::vector<Quotation> quotations;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    quotations.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return quotations;
}

}  // namespace qb::bench
