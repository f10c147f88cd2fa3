// More keys for the ranking than the key search alone gives.
//
// The search leaves a word unmatched only when none of its candidates leads
// to a key, and only as many words as the share allows: in a short text,
// none. So a name or a rare word that happens to fit some dictionary word
// holds its place with a wrong one, and a short text with one word that the
// dictionary lacks has no decoding at all. After the search, the ranked
// solve therefore may also search:
//  - without each cipher word in turn (every occurrence of it), as if
//    nothing fitted it, with at least one word left unmatched allowed in
//    all, whatever the share; the word whose decoding scores worst first,
//    and only the words whose decoding scores under kDoubtfulWordScore
//    (reading_doubt.h) where the words may match names too (name_tier.h)
//    or the share lets the search itself leave a word unmatched (in a
//    shorter text, a rare word such as HATH may hold its place with a
//    likely one such as ONTO);
//  - when still no key has been found, allowing one more unmatched word at
//    a time, up to a third of the words, each time as above.
// The ranking sorts the right decoding from the rest.
//
// A search without one word may be far larger than the search with it
// (without a short word, little ties the rest together), and adds only
// what the search's own decodings lack. So these searches are bounded by
// what they can add:
//  - they run only when the search found no key or its likeliest decoding
//    is doubtful (reading_doubt.h);
//  - each stops after kWiderKeys keys or kWiderSteps steps, and all of them
//    together after kWiderStepsInAll steps: a few milliseconds. (A step is
//    one candidate tried or one word skipped; a search looks at its steps
//    every 256, and counts all of them toward the bound in all once it
//    ends.) On the three quotation sets of bench/, bounds up to 25
//    times larger put the plain text first no more often (half as large,
//    once less often): a text long enough to need more has a share of words
//    that the search itself may leave unmatched.
// The bounds are fixed, not a share of the search's own work: that depends
// on timing once a second thread helps the search, and the answer must not.
// So the wider searches run on one thread, and the search may have a
// helper. A search cut short still hands on the keys it found.
#ifndef QB_PIPELINE_WIDER_SEARCH_H_
#define QB_PIPELINE_WIDER_SEARCH_H_

#include <cstdint>
#include <functional>

#include "ranking/stopper.h"
#include "scoring/language_model.h"
#include "scoring/ranker.h"
#include "search/decryption.h"
#include "words/cipher_words.h"

namespace qb {

inline constexpr uint64_t kWiderKeys = 100'000;
inline constexpr uint64_t kWiderSteps = 2'000;
inline constexpr uint64_t kWiderStepsInAll = 8'000;

struct WiderSearch {
  const CipherWords& words;
  int budget;  // words the search was allowed to leave unmatched; >= 0
  bool found;  // whether it found a key
  Key::Table known;
  PreparedCandidates& prepared;  // the search's, used again
  KeySink& sink;                 // where the keys go, on to `ranker`
  Ranker& ranker;                // and its names list
  const LanguageModel& model;    // the ranker's, and its dictionary
  const WordTable* dictionary;
  Stopper& stopper;
  SearchControl control;  // its cancel flag is replaced
  // Called once the wider searches are about to start: the ranker then
  // holds the likeliest decodings of the search. May be empty.
  std::function<void()> starting;
  // Whether, after a search that found a key, only the words whose
  // decoding scores under kDoubtfulWordScore (reading_doubt.h) are left
  // out in turn, instead of every word, even where `budget` is 0.
  bool onlyDoubtedWords = false;
};

struct WiderOutcome {
  bool stopped = false;  // the stopper fired
  uint64_t steps = 0;    // steps walked by the wider searches, in all
  int searches = 0;      // wider searches run (or begun)
};

// Runs the searches above, as far as their bounds allow.
WiderOutcome searchWider(const WiderSearch& search);

}  // namespace qb

#endif  // QB_PIPELINE_WIDER_SEARCH_H_
