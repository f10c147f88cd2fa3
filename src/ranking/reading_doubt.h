// Whether the likeliest decoding of the key search is to be doubted, and
// which of its words most.
//
// The search fits every cipher word it can to a dictionary word, so a name
// or a rare word takes the place of some word of its pattern, and a text
// with a word the dictionary lacks may have no decoding at all. A decoding
// that reads like English (every word one the model knows or the
// dictionary lists, and a likely enough text) seldom hides such a word; one
// that does not is where a search that leaves some word unmatched may find
// better. The word scored worst is the likeliest to be the wrong one.
#ifndef QB_RANKING_READING_DOUBT_H_
#define QB_RANKING_READING_DOUBT_H_

#include <string_view>

#include "scoring/ranker.h"
#include "scoring/text_scorer.h"

namespace qb {

// The score per word (log10) under which a decoding is doubted. English
// text scores about -2.5 to -3.5 a word under the word model; a wrong word
// in place of a name or a rare one pulls a short text below this.
inline constexpr double kDoubtfulWordScore = -4.5;

class ReadingDoubt {
 public:
  // REQUIRES: the scorer is one of the text whose decoding is judged, and
  // outlives this object.
  ReadingDoubt(TextScorer& scorer, const RankedDecoding& decoding);

  // Whether the decoding holds an undecided letter or a word that is not a
  // real one (see TextScorer::WordInfo), or scores under
  // kDoubtfulWordScore a word.
  [[nodiscard]] bool doubtful() const { return doubtful_; }

  // The score without history of the decoding of a cipher word (letters
  // and apostrophes); lower is more doubtful.
  [[nodiscard]] double wordScore(std::string_view cipher);

 private:
  TextScorer& scorer_;
  Key::Table key_{};
  bool doubtful_ = false;
};

}  // namespace qb

#endif  // QB_RANKING_READING_DOUBT_H_
