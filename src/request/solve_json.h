// The JSON shapes that the command line prints and the web page's API
// answers with, one object per cryptogram:
//   {"cryptogram": "...", "solutions": [{"text": "...", "key": "...",
//    "score": -31.2, "rank": -31.2}], "keys": 41, "complete": true, "millis": 2,
//    "confidence": {"verdict": "sure", "margin": 3.5}, "wordBreaks": "kept"}
// "confidence" says how sure the ranking is of the first decoding: its lead
// over the second in log10 units, rounded to hundredths (null when there is
// no second), and "close" when two readings are nearly as likely, else
// "sure"; it is null where the decodings were not ranked by the model with
// the cryptogram's word breaks.
#ifndef QB_REQUEST_SOLVE_JSON_H_
#define QB_REQUEST_SOLVE_JSON_H_

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "solve/solve.h"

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
