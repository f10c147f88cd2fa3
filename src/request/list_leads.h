// How far the first decoding of a ranked list leads each of the others,
// measured on the list as it is answered, so that what a face says of the
// first decoding holds for every decoding it shows beside it:
//   - where a sentence model ordered the list (sentence_settle.h), the lead
//     over a decoding is on the scale that ordered it: the first's rank
//     (both models' log10, summed) over its rank, never below 0, and over
//     the second the very margin the verdict was drawn from;
//   - elsewhere the lead over a decoding is the first's score over its
//     score (log10); over the second, the ranking's own margin (the
//     association of the words included, close_calls.h) when that is
//     smaller;
//   - the confidence compares the first with the closest of all the others,
//     whichever place it takes in the list (with the ranking's runner-up
//     where the list holds the first alone);
//   - a cipher letter's margin is the lead over the closest decoding that
//     reads that letter otherwise (or leaves it undecided): how sure the
//     list is of that one letter. None when every decoding of the list
//     reads it as the first does.
#ifndef QB_REQUEST_LIST_LEADS_H_
#define QB_REQUEST_LIST_LEADS_H_

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "pipeline/solve.h"

namespace qb {

struct LetterMargin {
  bool decided = false;          // the letter occurs and the first decoding decides it
  std::optional<double> margin;  // none: no decoding of the list reads it otherwise
};

struct ListLeads {
  bool ranked = false;  // false when the decodings carry no scores; nothing else is set
  // The first's lead over each decoding, in the list's order; none for the
  // first itself.
  std::vector<std::optional<double>> behind;
  // As the ranking's, but against the closest other decoding; none where
  // the ranking gave none (a text read without word breaks).
  std::optional<Confidence> confidence;
  std::array<LetterMargin, 26> letters{};  // for cipher A..Z
};

// `cryptogram` is the text that was solved, in any case.
[[nodiscard]] ListLeads listLeads(std::string_view cryptogram, const SolveResult& result);

}  // namespace qb

#endif  // QB_REQUEST_LIST_LEADS_H_
