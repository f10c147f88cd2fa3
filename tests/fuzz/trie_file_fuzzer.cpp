// The word model's file read in place, on arbitrary contents. The input is
// the file without the quantiser's tables, which are 768 KB of floats
// whatever the model: the tables (zeros) are put back after the first 36
// bytes, where they belong, so that the fuzzer spends its effort on the
// counts, the records and the words. Whatever the file holds, opening it
// and scoring with it reads nothing outside it.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/trie_file.h"

namespace {

constexpr size_t kTablesAt = 36;
constexpr size_t kTablesBytes = 3 * 65536 * sizeof(float);

const std::string& path() {
  static const std::string file = [] {
    std::string dir = "/tmp/qb-fuzz-trie-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    return dir + "/model.lm.bin";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out << bytes.substr(0, kTablesAt);
    if (bytes.size() > kTablesAt) {
      out << std::string(kTablesBytes, '\0') << bytes.substr(kTablesAt);
    }
  }
  const std::unique_ptr<qb::TrieFile> trie = qb::TrieFile::open(path());
  if (!trie) return 0;
  // A few ids from each end of the vocabulary, every 3-gram of them.
  const int32_t count = trie->wordCount();
  std::vector<int32_t> ids;
  for (int32_t id = 0; id < std::min(count, 6); ++id) ids.push_back(id);
  for (int32_t id = std::max(6, count - 3); id < count; ++id) ids.push_back(id);
  int64_t total = 0;
  for (int32_t w : ids) {
    if (trie->find(trie->word(w)) > w) std::abort();  // a word's first id is found
    for (int32_t a : ids) {
      for (int32_t b : ids) {
        const int32_t history[2] = {a, b};
        total += int64_t{trie->score(w, history, 2)} + trie->score(w, history, 1);
      }
    }
  }
  return total == 1 ? 1 : 0;
}
