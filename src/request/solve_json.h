// The JSON shapes that the command line prints and the web page's API
// answers with, one object per cryptogram:
//   {"cryptogram": "...", "solutions": [{"text": "...", "key": "...",
//    "score": -31.2, "rank": -31.2, "behind": null}, {..., "behind": 3.5}],
//    "keys": 41, "complete": true, "millis": 2,
//    "confidence": {"verdict": "sure", "margin": 3.5},
//    "letterMargins": {"C": null, "G": 3.5}, "wordBreaks": "kept"}
// "rank" is what ordered the decodings (see solveJson below); "behind" is
// the first decoding's lead over this one, "confidence" says how sure the
// list is of the first decoding: its lead over the closest other one (null
// when there is none), and "close" when two readings are nearly as likely,
// else "sure"; "letterMargins" gives, for each cipher letter that the first
// decoding decides, its lead over the closest decoding that reads that
// letter otherwise (null when none does). All in log10 units, rounded to
// hundredths (list_leads.h). "confidence" is null where the decodings were
// not ranked by the model with the cryptogram's word breaks, "behind" and
// "letterMargins" where they carry no scores.
#ifndef QB_REQUEST_SOLVE_JSON_H_
#define QB_REQUEST_SOLVE_JSON_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "pipeline/solve.h"

namespace qb {

// `text` is in the cryptogram's case (see letter_case.h), `key` upper case;
// `score` is null where the decodings were not ranked. `rank` is what
// ordered them, in the same units: the score, plus the weighted
// association of the words where the whole sentence settled a close call
// (Solution::rank); it falls from each decoding to the next.
nlohmann::ordered_json solveJson(std::string_view cryptogram, const SolveResult& result);

// {"text": ..., "cryptogram": ..., "key": ...}; the key gives the plain
// letter of cipher A..Z, as a solved key does.
nlohmann::ordered_json encryptJson(std::string_view text, std::string_view cryptogram,
                                   std::string_view key);

// One line of JSON text. Bytes that are not UTF-8 become U+FFFD, so that
// any input gives valid JSON.
std::string jsonLine(const nlohmann::ordered_json& value);

}  // namespace qb

#endif  // QB_REQUEST_SOLVE_JSON_H_
