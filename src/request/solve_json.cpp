#include "request/solve_json.h"

#include <cmath>

#include "words/letter_case.h"

namespace qb {

nlohmann::ordered_json solveJson(std::string_view cryptogram, const SolveResult& result) {
  nlohmann::ordered_json solutions = nlohmann::ordered_json::array();
  for (const Solution& s : result.solutions) {
    solutions.push_back(
        {{"text", inCaseOf(cryptogram, s.text, result.breaksKept)},
         {"key", s.key},
         {"score", s.score ? nlohmann::ordered_json(*s.score) : nlohmann::ordered_json()}});
  }
  nlohmann::ordered_json confidence;  // null where the decodings were not ranked so
  if (result.confidence) {
    const std::optional<double>& margin = result.confidence->margin;
    confidence = {{"verdict", result.confidence->close ? "close" : "sure"},
                  {"margin", margin ? nlohmann::ordered_json(std::round(*margin * 100) / 100)
                                    : nlohmann::ordered_json()}};
  }
  // How a ranked solve got its decodings: within the share asked for, with
  // a wider one (as a percentage), or by the key climber.
  nlohmann::ordered_json method;
  switch (result.method) {
    case AnswerMethod::kSearch:
      method = {{"method", "search"}};
      break;
    case AnswerMethod::kWiderShare:
      method = {{"method", "widerSkip"}, {"skip", std::round(result.skipUsed * 100)}};
      break;
    case AnswerMethod::kClimb:
      method = {{"method", "keyClimb"}};
      break;
  }
  return {{"cryptogram", cryptogram},    {"solutions", std::move(solutions)},
          {"keys", result.keys},         {"complete", result.complete},
          {"millis", result.millis},     {"confidence", std::move(confidence)},
          {"answer", std::move(method)}, {"wordBreaks", result.breaksKept ? "kept" : "none"}};
}

nlohmann::ordered_json encryptJson(std::string_view text, std::string_view cryptogram,
                                   std::string_view key) {
  return {{"text", text}, {"cryptogram", cryptogram}, {"key", key}};
}

std::string jsonLine(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qb
