// Cipher words prepared for the key search: candidates as plain-letter
// arrays and as bit sets, so that the candidates agreeing with a key are a
// few bit-set ANDs away.
#ifndef QB_SEARCH_SEARCH_WORD_H_
#define QB_SEARCH_SEARCH_WORD_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "search/key.h"

namespace qb {

inline constexpr int kLetters = 26;
using Bits = uint64_t;

// The candidates of one letter shape and apostrophe case. Words that share
// both have the same candidate list, so they share this too; its size is
// thus bounded by the word lists, not by the length of the cryptogram.
struct CandidateSet {
  int distinct = 0;             // distinct letters per candidate
  size_t count = 0;             // candidates
  size_t words = 0;             // 64-bit words per bit set
  std::vector<uint8_t> plain;   // [candidate * distinct + k]: plain letter of distinct letter k
  std::vector<uint32_t> holds;  // [candidate]: the plain letters it holds, one bit each
  std::vector<Bits> byPair;     // [(k * 26 + p) * words]: candidates giving letter k plain p
  std::vector<Bits> without;    // [p * words]: candidates that do not hold plain p
  std::vector<Bits> all;        // every candidate

  // [k * 26 + p]: the words of byPair's set (k, p) outside which it is zero.
  std::vector<std::pair<uint32_t, uint32_t>> pairRange;

  const Bits* pairBits(int k, int p) const {
    return byPair.data() + (static_cast<size_t>(k) * kLetters + static_cast<size_t>(p)) * words;
  }
  const Bits* withoutBits(int p) const { return without.data() + static_cast<size_t>(p) * words; }

  // Whether two candidates give the same plain letters (a word listed
  // twice); worked out on first use, by any thread.
  [[nodiscard]] bool repeats() const;

 private:
  mutable std::once_flag repeatsOnce_;
  mutable bool repeats_ = false;
};

// firstPositions[k]: where the k-th distinct letter first stands in the word.
std::unique_ptr<CandidateSet> buildCandidateSet(const std::vector<int>& firstPositions,
                                                const std::vector<std::string_view>& candidates);

// One cipher word as the search sees it.
struct SearchWord {
  const CandidateSet* set = nullptr;
  std::vector<uint8_t> letters;       // distinct cipher letters, in order of first appearance
  std::array<int8_t, kLetters> slot;  // cipher letter -> its k, or -1
  uint32_t letterMask = 0;
};

// A decision of the search: cipher letter `first` decodes to plain letter
// `second` (both 0-25).
using LetterPair = std::pair<int, int>;

// Whether a candidate of one word agrees with new pairs of letters: a
// letter of the word must take its plain letter; any other letter's plain
// letter may not appear in the candidate at all. Prepared once for many
// candidates of the word.
class Agreement {
 public:
  Agreement(const SearchWord& w, const LetterPair* pairs, size_t count)
      : cs_(*w.set), d_(static_cast<size_t>(cs_.distinct)) {
    for (size_t t = 0; t < count; ++t) {
      const int k = w.slot[static_cast<size_t>(pairs[t].first)];
      if (k < 0) {
        absent_ |= 1u << pairs[t].second;
      } else {
        k_[places_] = static_cast<uint8_t>(k);
        p_[places_++] = static_cast<uint8_t>(pairs[t].second);
      }
    }
  }
  bool operator()(size_t c) const {
    if (cs_.holds[c] & absent_) return false;
    const uint8_t* plain = cs_.plain.data() + c * d_;
    for (size_t i = 0; i < places_; ++i) {
      if (plain[k_[i]] != p_[i]) return false;
    }
    return true;
  }

 private:
  const CandidateSet& cs_;
  const size_t d_;
  uint32_t absent_ = 0;  // plain letters that may not appear
  size_t places_ = 0;    // letters of the word that must take p_
  uint8_t k_[kLetters], p_[kLetters];
};

// The same as a bit set over the word's candidates, for one new pair.
inline const Bits* narrowingMask(const SearchWord& w, LetterPair pair) {
  const int k = w.slot[static_cast<size_t>(pair.first)];
  return k >= 0 ? w.set->pairBits(k, pair.second) : w.set->withoutBits(pair.second);
}

// The letters that choosing `candidate` for word w decides on top of key:
// adds them to key and used, writes them to pairs, and returns how many.
size_t newPairs(const SearchWord& w, size_t candidate, Key::Table* key, uint32_t* used,
                LetterPair* pairs);

}  // namespace qb

#endif  // QB_SEARCH_SEARCH_WORD_H_
