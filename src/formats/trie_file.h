// A 3-gram model in sphinxbase's binary trie format (the .lm.bin files of
// CMU's models; the letter model compiled into the program), looked up as
// it lies: the program's own bytes, or a file's, mapped whole with every
// page in place (file_bytes.h). A batch of cryptograms looks at nearly all
// of a 27 MB model, at random, so no lookup must take a fault.
//
// Its scores are sphinxbase's to the last unit: the same quantised tables,
// the same searches of the packed arrays, the same sums in single
// precision, the same rounding. Unlike sphinxbase's, its lookups keep no
// scratch state, so any number of threads may score at once.
//
// The file holds, one after another: the header "Trie Language Model"; the
// order (a byte); the count of n-grams of each order (32 bits each); a
// word of 32 bits; the quantiser's tables (floats: the 2-grams'
// probabilities and back-off weights, then the 3-grams' probabilities,
// 65,536 each); a record per 1-gram and one past the last (probability,
// back-off weight, where its 2-grams start); the 2-grams, then the 3-grams,
// as arrays of bit-packed records; then the length of the words' text and
// the words, each ended by a NUL, in the order of their ids.
#ifndef QB_FORMATS_TRIE_FILE_H_
#define QB_FORMATS_TRIE_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_bytes.h"
#include "base/populated_allocator.h"
#include "base/string_index.h"

namespace qb {

class TrieFile {
 public:
  // Whether the file at `path` is a trie model of order 3, the models this
  // reads; sphinxbase reads any other.
  static bool isTrie3(const std::string& path);

  // The model in `path`; null when the file cannot be read or its parts do
  // not fit together.
  static std::unique_ptr<TrieFile> open(const std::string& path);
  // The model in `bytes`, which must outlive it; null when its parts do not
  // fit together.
  static std::unique_ptr<TrieFile> fromBytes(std::string_view bytes);

  [[nodiscard]] int32_t wordCount() const { return static_cast<int32_t>(counts_[0]); }
  // REQUIRES: 0 <= id < wordCount().
  [[nodiscard]] std::string_view word(int32_t id) const;
  // The id of a word spelled exactly as the model spells it, or -1.
  [[nodiscard]] int32_t find(std::string_view word) const;

  // sphinxbase's ngram_ng_score: the log (base 1.0001, in whole units) of
  // P(word | history), the history nearest word first, `n` words of it (at
  // most 2 count) up to the first negative one.
  // REQUIRES: word and the history's ids are ids of this model.
  [[nodiscard]] int32_t score(int32_t word, const int32_t* history, int n) const;

 private:
  // A bit-packed array: each record a word id, then `payloadBits` bits, and
  // for 2-grams where the 3-grams after them start.
  struct Packed {
    const char* bits = nullptr;
    uint32_t records = 0;  // and one past them that holds only an end
    uint8_t wordBits = 0;
    uint32_t wordMask = 0;
    uint8_t payloadBits = 0;
    uint8_t nextBits = 0;
    uint32_t nextMask = 0;
    uint8_t totalBits = 0;
    uint32_t maxWord = 0;
  };
  // A run of records of a packed array: those after one shorter n-gram.
  struct Range {
    uint32_t begin;
    uint32_t end;
  };
  struct Unigram {
    float prob;
    float backoff;
    Range next;
  };

  TrieFile() = default;
  // Finds the parts of bytes_.
  bool layOut();

  [[nodiscard]] Unigram unigram(int32_t id) const;
  // The record of `word` within `*range`, as a bit offset of what follows
  // its id, or -1; for 2-grams *range becomes the 3-grams after it.
  [[nodiscard]] int64_t findIn(const Packed& packed, uint32_t word, Range* range) const;
  [[nodiscard]] float bigramProb(uint32_t at) const;
  [[nodiscard]] float bigramBackoff(uint32_t at) const;
  [[nodiscard]] float trigramProb(uint32_t at) const;
  [[nodiscard]] float scoreOf(int32_t word, const int32_t* history, int n) const;

  FileBytes file_;  // a model read from a file: its bytes
  std::string_view bytes_;
  uint32_t counts_[3] = {};
  const char* quant_ = nullptr;     // the quantiser's three tables
  const char* unigrams_ = nullptr;  // counts_[0] + 1 records
  Packed bigrams_;
  Packed trigrams_;
  const char* wordText_ = nullptr;
  std::vector<uint32_t> wordStarts_;               // where each word's text starts, and one past
  StringIndex<PopulatedAllocator<uint32_t>> ids_;  // ids by word
};

}  // namespace qb

#endif  // QB_FORMATS_TRIE_FILE_H_
