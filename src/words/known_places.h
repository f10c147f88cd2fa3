// The places of a half-decided word whose letters are known, to tell at a
// glance which words of its letter pattern agree with it: most words of a
// pattern differ from it in one of those letters.
#ifndef QB_WORDS_KNOWN_PLACES_H_
#define QB_WORDS_KNOWN_PLACES_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace qb {

class KnownPlaces {
 public:
  // `known`: the word's letters, '*' where it is undecided. REQUIRES: it
  // outlives this object.
  explicit KnownPlaces(std::string_view known) : known_(known) {
    for (size_t k = 0; k < known.size(); ++k) {
      if (known[k] != '*') places_.push_back(static_cast<uint32_t>(k));
    }
  }

  // Whether `word`, as long as the known word, has each known letter in its
  // place.
  [[nodiscard]] bool agree(std::string_view word) const {
    for (uint32_t k : places_) {
      if (word[k] != known_[k]) return false;
    }
    return true;
  }

 private:
  std::string_view known_;
  std::vector<uint32_t> places_;
};

}  // namespace qb

#endif  // QB_WORDS_KNOWN_PLACES_H_
