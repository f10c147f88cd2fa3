// The search stage of every solve: a cryptogram parsed into cipher words,
// and the key search over them (search/decryption.h). This is the one place
// that builds a key search: the console's cracking run, the ranked solve and
// the wider searches for its ranking all search through it.
#ifndef QB_PIPELINE_KEY_SEARCH_H_
#define QB_PIPELINE_KEY_SEARCH_H_

#include <memory>
#include <span>
#include <string_view>

#include "ranking/ranked_words.h"
#include "search/decryption.h"
#include "search/key.h"
#include "words/word.h"
#include "words/word_lists.h"

namespace qb {

// The cipher words of `text`: for a ranked solve (given `names`) with the
// names and initials of an attribution (ranked_words.h), else exactly the
// words the console searches. REQUIRES: the tables and names outlive the
// result.
RankedWords parseForSearch(std::string_view text, const WordTables& tables,
                           const Lazy<NameList>* names);

// One key search of `words`, which may be run more than once (the console
// runs it again for a report too large to hold). As Decryption: REQUIRES at
// least one word; the words, and `prepared` where given, outlive it.
class KeySearch {
 public:
  KeySearch(std::span<const Word* const> words, double skipFraction, const Key::Table& known = {},
            PreparedCandidates* prepared = nullptr);

  // Hands every key to `sink` in search order.
  SearchResult run(KeySink& sink, const SearchControl& control) const;

  // The largest number of words a key may leave out; -1 when none may be.
  [[nodiscard]] int skipBudget() const;

 private:
  std::unique_ptr<const Decryption> decryption_;
};

}  // namespace qb

#endif  // QB_PIPELINE_KEY_SEARCH_H_
