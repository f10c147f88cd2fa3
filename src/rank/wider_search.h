// More keys for the ranking than the key search alone gives.
//
// The search leaves a word unmatched only when none of its candidates leads
// to a key, and only as many words as the share allows: in a short text,
// none. So a name or a rare word that happens to fit some dictionary word
// holds its place with a wrong one, and a short text with one word that the
// dictionary lacks has no decoding at all. After the search, the ranked
// solve therefore also searches:
//  - without each cipher word in turn (every occurrence of it), as if
//    nothing fitted it, with at least one word left unmatched allowed in
//    all, whatever the share;
//  - when still no key has been found, allowing one more unmatched word at
//    a time, up to a third of the words, each time as above.
// The ranking sorts the right decoding from the rest.
//
// Each of these searches stops after kWiderKeys keys.
#ifndef QB_RANK_WIDER_SEARCH_H_
#define QB_RANK_WIDER_SEARCH_H_

#include <cstdint>

#include "rank/ranker.h"
#include "rank/stopper.h"
#include "solver/decryption.h"
#include "words/cipher_words.h"

namespace qb {

inline constexpr uint64_t kWiderKeys = 100'000;

struct WiderSearch {
  const CipherWords& words;
  int budget;  // words the search was allowed to leave unmatched; >= 0
  bool found;  // whether it found a key
  Key::Table known;
  KeySink& sink;  // where the keys go, on to `ranker`
  Ranker& ranker;
  Stopper& stopper;
  SearchControl control;  // its cancel flag is replaced
};

// Runs the searches above. Returns false when the stopper fired.
bool searchWider(const WiderSearch& search);

}  // namespace qb

#endif  // QB_RANK_WIDER_SEARCH_H_
