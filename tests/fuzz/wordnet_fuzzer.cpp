// WordNet's files as the association reads them, on arbitrary contents: the
// input is an index file, a data file and an exception list, parted by NUL
// bytes, written as the files of every part of speech. Whatever they hold,
// the association of any two words is a number from 0 to 1, the same both
// ways round.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "scoring/association.h"

namespace {

const std::string& folder() {
  static const std::string path = [] {
    std::string dir = "/tmp/qb-fuzz-wordnet-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    return dir;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (size_t at = 0; parts.size() < 3;) {
    const size_t end = bytes.find('\0', at);
    parts.push_back(bytes.substr(std::min(at, bytes.size()), end == std::string_view::npos
                                                                 ? std::string_view::npos
                                                                 : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  parts.resize(3);
  for (const char* pos : {"noun", "verb", "adj", "adv"}) {
    const std::string names[3] = {std::string("index.") + pos, std::string("data.") + pos,
                                  std::string(pos) + ".exc"};
    for (size_t p = 0; p < 3; ++p) {
      std::ofstream out(folder() + "/" + names[p], std::ios::binary | std::ios::trunc);
      out << parts[p];
    }
  }
  std::unique_ptr<qb::Association> association;
  if (!qb::loadWordNet(folder(), &association).ok()) return 0;
  // Words: the first fields of the index's lines, upper-cased, and a few
  // of the program's own.
  std::vector<std::string> words = {"THE", "FAIL", "SINGS", "A'B", ""};
  for (size_t at = 0; at < parts[0].size() && words.size() < 12;) {
    const size_t end = std::min(parts[0].find('\n', at), parts[0].size());
    std::string word(parts[0].substr(at, std::min(end - at, parts[0].find(' ', at) - at)));
    for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    words.push_back(word);
    at = end + 1;
  }
  for (const std::string& a : words) {
    for (const std::string& b : words) {
      const double ab = association->pair(a, b);
      if (!(ab >= 0 && ab <= 1 + 1e-9) || ab != association->pair(b, a)) std::abort();
    }
  }
  return 0;
}
