// The candidate-set arena: the agreeing candidates of the words the key
// search follows, for every level of the search at once.
//
// Each level of the search narrows the sets of the level below it and
// appends the results; returning from a level gives its sets back in one
// step (truncate to the marks taken before it). Nothing is freed or
// allocated per level, so a deep search reuses the same memory throughout.
//
// A set is dense or sparse. Dense: a bit set over the word's candidates, of
// which only the 64-bit words [lo, hi) are stored (from bits[off]); all
// others are zero. Sparse: the candidates' numbers in ascending order,
// ids[off + i] for i in [lo, hi). Deep in the search sets get small, and a
// short list is cheaper to test and narrow than a long, mostly empty bit set.
// Either way candidates are visited in ascending order.
#ifndef QB_SEARCH_CANDIDATE_ARENA_H_
#define QB_SEARCH_CANDIDATE_ARENA_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "search/key.h"
#include "search/search_word.h"

namespace qb {

class CandidateArena {
 public:
  struct Set {
    int word = 0;
    bool sparse = false;
    uint32_t lo = 0, hi = 0;
    size_t off = 0;
    [[nodiscard]] bool empty() const { return lo == hi; }
  };

  // Arena sizes, to give back what a step added.
  struct Marks {
    size_t bits = 0, ids = 0, sets = 0;
  };

  // REQUIRES: words outlives the arena.
  explicit CandidateArena(const std::vector<SearchWord>& words) : words_(words) {}

  [[nodiscard]] const SearchWord& wordOf(const Set& set) const {
    return words_[static_cast<size_t>(set.word)];
  }

  [[nodiscard]] size_t size() const { return sets_.size(); }
  [[nodiscard]] Set& operator[](size_t s) { return sets_[s]; }
  [[nodiscard]] const Set& operator[](size_t s) const { return sets_[s]; }
  [[nodiscard]] const Set& back() const { return sets_.back(); }
  void popBack() { sets_.pop_back(); }

  [[nodiscard]] Marks marks() const { return {bits_.size(), ids_.size(), sets_.size()}; }
  void truncate(const Marks& m) {
    bits_.resize(m.bits);
    ids_.resize(m.ids);
    sets_.resize(m.sets);
  }
  // The memory the sets take (a deep search holds a set a level at least).
  [[nodiscard]] size_t bytesHeld() const {
    return bits_.size() * sizeof(Bits) + ids_.size() * sizeof(uint32_t) +
           sets_.size() * sizeof(Set);
  }

  // Appends the set of word j's candidates that agree with the key: a
  // decided letter of the word must decode as in the key, and no letter may
  // take a used plain letter that none of the word's decided letters has.
  void appendFresh(int j, const Key::Table& key, uint32_t used);
  // Appends the candidates of `from` that agree with the new pairs (`from`
  // agrees with the key before them). REQUIRES: `from` is not a reference
  // into this arena (appending may move it).
  void appendNarrowed(const Set& from, const LetterPair* pairs, size_t count);
  // Whether any candidate of the set agrees with the new pairs.
  [[nodiscard]] bool survives(const Set& set, const LetterPair* pairs, size_t count) const;
  // Appends copies of the sets [begin, end) of another arena over the same
  // words, in order.
  void appendCopies(const CandidateArena& from, size_t begin, size_t end);

  [[nodiscard]] size_t candidatesIn(const Set& set) const;
  [[nodiscard]] int emptiesIn(size_t begin, size_t end) const;
  // Calls fn(candidate) in ascending order until it returns true; whether it
  // did. fn may append to the arena.
  template <typename Fn>
  bool anyCandidate(const Set& set, Fn&& fn) const;
  // The candidates of `from` that agree with the new pairs, in ascending
  // order, in *scratch: appendNarrowed without a set. Valid until scratch
  // changes.
  [[nodiscard]] std::span<const uint32_t> listNarrowed(const Set& from, const LetterPair* pairs,
                                                       size_t count,
                                                       std::vector<uint32_t>* scratch) const;
  // The set's candidates in ascending order: a view of the arena for a
  // sparse set, else of *scratch. Valid until the arena or scratch changes.
  [[nodiscard]] std::span<const uint32_t> listOf(const Set& set,
                                                 std::vector<uint32_t>* scratch) const;
  // The first candidate of the set at or after `from`, or SIZE_MAX. For a
  // sparse set `from` counts list places, for a dense one candidate numbers;
  // *next is where to look for the one after it.
  [[nodiscard]] size_t candidateFrom(const Set& set, size_t from, size_t* next) const;
  // Where candidateFrom starts, and a place past the set's end.
  [[nodiscard]] static size_t firstPlace(const Set& set) {
    return set.sparse ? set.lo : static_cast<size_t>(set.lo) * 64;
  }
  [[nodiscard]] static size_t endPlace(const Set& set) {
    return set.sparse ? set.hi : static_cast<size_t>(set.hi) * 64;
  }

  // Whether some candidate of the set decodes the word as `key` does.
  // REQUIRES: the key decides every letter of the word.
  [[nodiscard]] bool holdsDecoding(const Set& set, const Key::Table& key) const;

  // out[k]: the plain letters that the set's candidates give distinct
  // letter k, for each k in `needed` (an undecided letter, which never takes
  // a plain letter in `used`).
  void letterMasks(const Set& set, uint32_t needed, uint32_t used, uint32_t* out) const;
  // Drops from the set the candidates that give some letter k a plain letter
  // in bad[k]. Returns whether it dropped any.
  bool dropCandidates(Set* set, const uint32_t* bad);
  // Drops from the set the candidates for which keep(candidate) is false.
  template <typename Keep>
  void keepOnly(Set* set, Keep&& keep);

 private:
  // Trims zero words at both ends of a dense set.
  void trim(Set* set) const;
  // For the dense set that ends the bit arena, stored from `start`: trims
  // it, and turns it into a list when it has become small.
  void settleLast(Set* set, size_t start);

  const std::vector<SearchWord>& words_;
  std::vector<Bits> bits_;
  std::vector<uint32_t> ids_;
  std::vector<Set> sets_;
};

template <typename Fn>
bool CandidateArena::anyCandidate(const Set& set, Fn&& fn) const {
  // Indexes, not pointers: fn may grow the arena.
  if (set.sparse) {
    for (uint32_t i = set.lo; i < set.hi; ++i) {
      if (fn(static_cast<size_t>(ids_[set.off + i]))) return true;
    }
    return false;
  }
  for (uint32_t v = set.lo; v < set.hi; ++v) {
    for (Bits b = bits_[set.off + (v - set.lo)]; b; b &= b - 1) {
      if (fn(static_cast<size_t>(v) * 64 + static_cast<size_t>(std::countr_zero(b)))) return true;
    }
  }
  return false;
}

template <typename Keep>
void CandidateArena::keepOnly(Set* set, Keep&& keep) {
  if (set->sparse) {
    uint32_t kept = set->lo;
    for (uint32_t i = set->lo; i < set->hi; ++i) {
      const uint32_t c = ids_[set->off + i];
      if (keep(static_cast<size_t>(c))) ids_[set->off + kept++] = c;
    }
    set->hi = kept;
    if (set->empty()) set->lo = set->hi = 0;
    return;
  }
  Bits* data = bits_.data() + set->off;
  for (uint32_t v = set->lo; v < set->hi; ++v) {
    for (Bits b = data[v - set->lo]; b; b &= b - 1) {
      const int bit = std::countr_zero(b);
      if (!keep(static_cast<size_t>(v) * 64 + static_cast<size_t>(bit))) {
        data[v - set->lo] &= ~(Bits{1} << bit);
      }
    }
  }
  trim(set);
}

}  // namespace qb

#endif  // QB_SEARCH_CANDIDATE_ARENA_H_
