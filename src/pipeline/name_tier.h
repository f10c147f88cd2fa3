// Names as a second tier of the ranked search.
//
// The key search matches the quotation's words against the dictionary
// only, so a name in the quotation ("... -- JOSEPH P. KENNEDY DON'T GET
// EVEN ...", "HO! TOM BOMBADIL") takes the place of some dictionary word of
// its pattern, or uses up the skip share. So where the likeliest decoding
// of the searches holds a quotation word that is not a real one (or a
// letter left undecided), the ranked solve searches once more with every
// word of the quotation matching a dictionary word or, after all of those,
// a name of the list (words/name_list.h), without leaving it unmatched; a
// one-letter word, after A and I, any letter (an initial: JOSEPH P.
// KENNEDY). Then come the wider searches (wider_search.h) of those
// words, each leaving out one of the words that the likeliest decoding
// still reads badly (a word scoring under kDoubtfulWordScore alone): with
// names among the candidates, a word read as a likely one is seldom the
// one that nothing fits, and a search without it costs as much as any.
// A name scores below a dictionary word (TextScorer), so it wins only
// where the letters call for it.
//
// Bounded as the wider searches are: the search with the names stops after
// kNameTierSteps steps, on one thread, and the wider searches after theirs.
// It runs only where the search found a key without widening its share:
// where nothing fitted the words, a wider share with the model's own words
// in the gaps (WE DOTH GO) reads better than names would.
#ifndef QB_PIPELINE_NAME_TIER_H_
#define QB_PIPELINE_NAME_TIER_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "ranking/stopper.h"
#include "scoring/language_model.h"
#include "scoring/ranker.h"
#include "search/decryption.h"
#include "words/cipher_words.h"
#include "words/name_list.h"
#include "words/word_lists.h"

namespace qb {

inline constexpr uint64_t kNameTierSteps = 20'000;

// Whether the decoding holds, outside the attribution, a word that is not a
// real one (TextScorer::WordInfo) or an undecided letter.
[[nodiscard]] bool quotationDoubtful(const LanguageModel& model, const NameList& names,
                                     std::string_view upperText, const WordTable* dictionary,
                                     const RankedDecoding& decoding);

// The words of `parsed` for the search with names, as above, in the order
// of fewest candidates first. REQUIRES: parsed, the tables and the names
// outlive the result.
std::unique_ptr<CipherWords> nameTierWords(const CipherWords& parsed, const WordTables& tables,
                                           const NameList& names);

struct NameTierSearch {
  const CipherWords& words;  // the ranked words of the text
  const WordTables& tables;
  double share;  // of the words that may stay unmatched
  Key::Table known;
  KeySink& sink;               // where the keys go, on to `ranker`
  Ranker& ranker;              // its names list is the tier's
  const LanguageModel& model;  // the ranker's
  Stopper& stopper;
  SearchControl control;  // its cancel flag is replaced
};

struct NameTierOutcome {
  bool ran = false;      // the decodings called for it
  bool stopped = false;  // the stopper fired
  uint64_t steps = 0;
};

// Runs the searches above when the ranker's likeliest decoding is doubtful.
NameTierOutcome searchNameTier(const NameTierSearch& search);

}  // namespace qb

#endif  // QB_PIPELINE_NAME_TIER_H_
