// A word model's words by letter pattern: where a half-decided word looks
// for the words it may be. Only words of the letters a-z alone count.
//
// The words of each length are tabled at the first lookup of that length
// (a short text asks for few), upper-cased and run together in the order of
// a hash of their letter pattern, then of their ids: the words of a pattern
// lie side by side, with nothing else between.
#ifndef QB_SCORING_VOCABULARY_H_
#define QB_SCORING_VOCABULARY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

class Vocabulary {
 public:
  // Words this long or longer are not looked up.
  static constexpr size_t kLongest = 40;

  // The spelling of word `id` of the model, 0 <= id < count, for as long
  // as the vocabulary lives.
  using Spelling = std::function<std::string_view(int32_t id)>;
  Vocabulary(int32_t count, Spelling spelling);
  Vocabulary(const Vocabulary&) = delete;
  Vocabulary& operator=(const Vocabulary&) = delete;

  // Calls visit(word) for each word with the letter pattern of `part`
  // (letters A-Z; none for anything else), upper case, in the order of
  // their ids. Where `known` (empty, or as long as `part`) has a letter
  // other than '*', only words with that letter there are visited: a
  // half-decided word rules out most words of its pattern by one letter.
  // Safe to call from several threads at once.
  void forEachLike(std::string_view part, std::string_view known,
                   const std::function<void(std::string_view)>& visit) const;

 private:
  struct Length {
    std::once_flag tabled;
    std::string words;             // each `length` letters, in the order above
    std::vector<uint64_t> hashes;  // of each word's pattern, in the same order
    bool sharedHashes = false;     // whether two patterns have the same hash
  };
  void table(size_t length) const;

  const int32_t count_;
  const Spelling spelling_;
  mutable std::once_flag counted_;
  // Where each length's ids start in byLength_, and one past the last.
  mutable std::array<uint32_t, kLongest + 1> starts_{};
  mutable std::vector<int32_t> byLength_;  // the words' ids, by length
  mutable std::array<Length, kLongest> lengths_;
};

}  // namespace qb

#endif  // QB_SCORING_VOCABULARY_H_
