// WordNet's database files: an index file, a data file and an exception
// list of irregular forms for each part of speech.
//
// An index file holds one line per lemma, sorted byte by byte, each with
// the byte offsets of the lemma's synsets in the data file, most frequent
// sense first; a data line starts at its offset and holds the synset's
// words, its relations to other synsets and its gloss. An exception list
// holds a line per irregular form ("sang sing"). Every index and exception
// list is mapped whole (file_bytes.h) when prepared or at the first lookup
// (each word is looked up in all of them), and its lines tabled by their
// first field; a data line is read from its file when asked for: a few
// thousand of them make a long run. Safe to use from several threads at
// once.
//
// Lemmas are lower case, words of several parts joined by '_'.
#ifndef QB_FORMATS_WORDNET_FILES_H_
#define QB_FORMATS_WORDNET_FILES_H_

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_bytes.h"
#include "base/open_file.h"
#include "base/populated_allocator.h"

namespace qb {

// The fields of a line of WordNet's files, one after another: its runs of
// characters other than blanks. Read in turn, with nothing allocated: a
// profile reads thousands of lines.
class WordNetFields {
 public:
  explicit WordNetFields(std::string_view line) : rest_(line) {}
  // The next field; empty once there is none.
  std::string_view next();
  // Passes over `count` fields, or all that are left.
  void skip(size_t count) {
    for (; count > 0 && !next().empty(); --count) {
    }
  }

 private:
  std::string_view rest_;
};

class WordNetFiles {
 public:
  enum Pos : uint8_t { kNoun, kVerb, kAdjective, kAdverb };
  static constexpr size_t kPosCount = 4;

  // Opens the files of `dir` into *files. On failure *files is null and the
  // status names the file that cannot be read and why ("DIR/index.noun: No
  // such file or directory").
  [[nodiscard]] static Status open(const std::string& dir, std::unique_ptr<WordNetFiles>* files);
  WordNetFiles(const WordNetFiles&) = delete;
  WordNetFiles& operator=(const WordNetFiles&) = delete;

  // The byte offsets of the synsets of a lemma of this part of speech in
  // its data file, most frequent first; empty when it has none.
  [[nodiscard]] std::vector<uint32_t> senses(std::string_view lemma, Pos pos) const;
  // How many senses a lemma of this part of speech has, as its index line
  // counts them (its synset_cnt); 0 when it has none. Cheaper than
  // senses().size(), and the same for every line of WordNet 3.0.
  [[nodiscard]] size_t senseCount(std::string_view lemma, Pos pos) const;

  // The data line at `offset` of the data file of `pos`, without its line
  // end; empty when there is none there.
  [[nodiscard]] std::string synset(Pos pos, uint32_t offset) const;

  // Reads and tables the indexes and exception lists now, rather than at
  // the first lookup.
  void prepare() const {
    std::call_once(tabled_, [this] { table(); });
  }

  // The base forms of a lower-case word in WordNet, each with its part of
  // speech: the word itself where it is a lemma, those its exception lists
  // give, and those found by taking off and changing endings (SINGS and
  // SINGING: SING; BIRDS: BIRD; HAPPIER: HAPPY), as WordNet's own morphy
  // does.
  struct Base {
    std::string lemma;
    Pos pos;
  };
  [[nodiscard]] std::vector<Base> bases(std::string_view word) const;

 private:
  // A file of lines keyed by their first field, with a table of where each
  // key's line starts. The licence's lines at the top of an index start
  // with a blank and have no key.
  struct Keyed {
    OpenFile file;
    mutable FileBytes bytes;  // its text
    // Its table: slots [first, first + size) of tables_, size a power of 2.
    // Open addressing: a line's start + 1 in the low half of a slot, the
    // high half of its key's hash in the high half; 0 is free.
    mutable size_t first = 0, size = 0;
  };
  WordNetFiles() = default;
  // Reads every keyed file and makes its table.
  void table() const;
  [[nodiscard]] std::string_view textOf(const Keyed& keyed) const { return keyed.bytes.view(); }
  // Where the line of a keyed file whose first field is `key` starts, or
  // npos.
  size_t find(const Keyed& keyed, std::string_view key) const;
  // That line without its end, or empty.
  std::string_view lineOf(const Keyed& keyed, std::string_view key) const;
  // The index line of a lemma, or empty.
  [[nodiscard]] std::string_view indexLine(std::string_view lemma, Pos pos) const {
    return lineOf(index_[pos], lemma);
  }
  [[nodiscard]] bool isLemma(std::string_view lemma, Pos pos) const {
    return find(index_[pos], lemma) != std::string_view::npos;
  }

  std::array<Keyed, kPosCount> index_;
  std::array<Keyed, kPosCount> exceptions_;  // "form base..."
  std::array<OpenFile, kPosCount> data_;
  mutable std::once_flag tabled_;
  mutable std::vector<uint64_t, PopulatedAllocator<uint64_t>> tables_;
};

}  // namespace qb

#endif  // QB_FORMATS_WORDNET_FILES_H_
