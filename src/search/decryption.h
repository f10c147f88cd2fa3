// The key search: every substitution key under which the cipher words decode
// to candidates, word after word in the given order, with at most a set
// fraction of the words left unmatched.
//
// The search is depth first in candidate order. At each word it tries every
// candidate that agrees with the letters decided so far (a decided cipher
// letter must decode to the same letter again; an undecided one may not take
// a plain letter that is already used). A word is left out (skipped) only
// when none of its candidates leads to a key; a skipped word counts once,
// and a path fails as soon as (skipped words) / (all words) exceeds the
// fraction. When the last word has no agreeing candidate, the key reached so
// far is itself a result. Duplicate candidates give duplicate keys.
//
// Keys are handed to a sink in their order, in batches, instead of being
// collected: some cryptograms have tens of millions of keys.
#ifndef QB_SEARCH_DECRYPTION_H_
#define QB_SEARCH_DECRYPTION_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/key.h"
#include "search/key_batch.h"
#include "words/word.h"

namespace qb {

class ThreadBudget;

struct SearchProgress {
  size_t firstDone = 0;   // candidates of the first searched word tried so far
  size_t firstTotal = 0;  // its agreeing candidates
  uint64_t keysFound = 0;
  // Steps the searching thread has walked (candidates tried, words
  // skipped): a measure of the work done that does not depend on the
  // machine. A second thread's steps are not counted.
  uint64_t steps = 0;
};

struct SearchControl {
  // When set (from any thread), the search stops soon after.
  const std::atomic<bool>* cancel = nullptr;
  // Called now and then from the searching thread.
  std::function<void(const SearchProgress&)> progress;
  // A long search may use a second thread; the keys and their order are the
  // same either way.
  bool helperThread = true;
  // When set, the second thread starts only if this budget has one to
  // spare (searches running at once share it).
  ThreadBudget* threads = nullptr;
  // For tests: the second thread starts at once, takes part in every level
  // it can, however short the search, and holds few keys ahead (so that it
  // often gives up and the work is done again).
  bool eagerHelper = false;
  // When set, the searching thread's steps (SearchProgress::steps) are
  // added here as the search ends, however it ends.
  uint64_t* steps = nullptr;
};

enum class SearchResult { kFound, kNone, kCancelled };

struct CandidateSet;

// The candidates of cipher words prepared for the search (bit sets by
// letter), kept for several searches of one cryptogram's words: a list that
// words of one letter shape share is prepared once. One search at a time.
class PreparedCandidates {
 public:
  PreparedCandidates();
  ~PreparedCandidates();
  PreparedCandidates(const PreparedCandidates&) = delete;
  PreparedCandidates& operator=(const PreparedCandidates&) = delete;

 private:
  friend class Decryption;
  std::map<const std::vector<std::string_view>*, std::unique_ptr<CandidateSet>> sets_;
};

class Decryption {
 public:
  // REQUIRES: at least one word; the words outlive this object; their cipher
  // texts and candidates are made of A-Z (other characters are ignored).
  // `known` holds letters the user is sure of: the search starts from it as
  // its first key, so every key agrees with it and no other cipher letter
  // takes one of its plain letters. REQUIRES: known is one-to-one.
  // With `prepared`, which must outlive this object, the candidates
  // prepared for an earlier search of the same words are used again.
  Decryption(std::span<const Word* const> words, double skipFraction, const Key::Table& known = {},
             PreparedCandidates* prepared = nullptr);
  ~Decryption();
  Decryption(const Decryption&) = delete;
  Decryption& operator=(const Decryption&) = delete;

  // Runs the search, handing every key to `sink` in search order. kNone:
  // no key leaves few enough words unmatched.
  SearchResult decrypt(KeySink& sink, const SearchControl& control = {}) const;

  // FOR TESTING ONLY: the program streams the keys through decrypt(). The
  // whole result as a list: the keys in order, or, when there is none, one
  // bad key (Key::makeBad).
  [[nodiscard]] std::vector<Key> getKeys() const;

  // The largest number of words a key may leave out; -1 when even none is
  // allowed (a negative fraction or one that is not a number).
  [[nodiscard]] int skipBudget() const;

  // The partial decoding of a cipher word: the decided plain letter at each
  // position, "*" where the table decides none.
  static std::string replace(std::string_view cipher, const Key::Table& table);
  // Whether a candidate agrees with a partial decoding and the used letters.
  static bool isPossibility(std::string_view candidate, std::string_view partial,
                            const std::array<bool, 26>& used);
  // FOR TESTING ONLY: nothing in the program asks it. 100 * (characters
  // other than '*') / length, in whole percent; 0 for "".
  static double percentCracked(std::string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qb

#endif  // QB_SEARCH_DECRYPTION_H_
