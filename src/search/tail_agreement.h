// What a later word's candidate must agree with in the walk's tail
// (search_tail.cpp, search_tail_skips.cpp).
#ifndef QB_SEARCH_TAIL_AGREEMENT_H_
#define QB_SEARCH_TAIL_AGREEMENT_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "search/search_word.h"

namespace qb::tail {
// The fewest candidates of a word for which putting a later word's
// candidates into buckets costs less than looking through them all for each.
constexpr size_t kBucketsPay = 4;

// What a later word's candidate must agree with once a word's candidate is
// chosen: the plain letters of the cipher letters that the chosen word
// decides first and the later word shares, and none other of the new plain
// letters.
class TailAgreement {
 public:
  TailAgreement(const SearchWord& chosen, size_t candidate, uint32_t adds, uint32_t fresh,
                const SearchWord& later)
      : later_(*later.set), d_(static_cast<size_t>(later_.distinct)), clash_(adds) {
    const CandidateSet& cs = *chosen.set;
    const uint8_t* plain = cs.plain.data() + candidate * static_cast<size_t>(cs.distinct);
    for (uint32_t x = fresh & later.letterMask; x; x &= x - 1) {
      const size_t letter = static_cast<size_t>(std::countr_zero(x));
      const uint8_t p = plain[static_cast<size_t>(chosen.slot[letter])];
      slots_[shared_] = static_cast<uint8_t>(later.slot[letter]);
      plains_[shared_++] = p;
      clash_ &= ~(1u << p);
    }
  }
  [[nodiscard]] bool operator()(const std::pair<uint32_t, uint32_t>& entry) const {
    if (entry.second & clash_) return false;
    const uint8_t* plain = later_.plain.data() + size_t{entry.first} * d_;
    for (size_t i = 0; i < shared_; ++i) {
      if (plain[slots_[i]] != plains_[i]) return false;
    }
    return true;
  }

 private:
  const CandidateSet& later_;
  const size_t d_;
  uint32_t clash_;  // new plain letters the later word may not hold
  size_t shared_ = 0;
  std::array<uint8_t, kLetters> slots_, plains_;  // the first shared_ of each
};

}  // namespace qb::tail

#endif  // QB_SEARCH_TAIL_AGREEMENT_H_
