#include "request/solve_json.h"

#include <cmath>

#include "request/list_leads.h"
#include "words/letter_case.h"

namespace qb {

namespace {

// A lead in log10 units, rounded to hundredths; null for none.
nlohmann::ordered_json hundredths(const std::optional<double>& lead) {
  return lead ? nlohmann::ordered_json(std::round(*lead * 100) / 100) : nlohmann::ordered_json();
}

}  // namespace

nlohmann::ordered_json solveJson(std::string_view cryptogram, const SolveResult& result) {
  const ListLeads leads = listLeads(cryptogram, result);
  nlohmann::ordered_json solutions = nlohmann::ordered_json::array();
  for (size_t i = 0; i < result.solutions.size(); ++i) {
    const Solution& s = result.solutions[i];
    const std::optional<double> rank = s.rank ? s.rank : s.score;
    solutions.push_back(
        {{"text", inCaseOf(cryptogram, s.text, result.breaksKept)},
         {"key", s.key},
         {"score", s.score ? nlohmann::ordered_json(*s.score) : nlohmann::ordered_json()},
         {"rank", rank ? nlohmann::ordered_json(*rank) : nlohmann::ordered_json()},
         {"behind", leads.ranked ? hundredths(leads.behind[i]) : nlohmann::ordered_json()}});
  }
  nlohmann::ordered_json confidence;  // null where the decodings were not ranked so
  if (leads.confidence) {
    confidence = {{"verdict", leads.confidence->close ? "close" : "sure"},
                  {"margin", hundredths(leads.confidence->margin)}};
  }
  nlohmann::ordered_json letterMargins;  // null where the decodings carry no scores
  if (leads.ranked) {
    letterMargins = nlohmann::ordered_json::object();
    for (size_t c = 0; c < leads.letters.size(); ++c) {
      if (!leads.letters[c].decided) continue;
      letterMargins[std::string(1, static_cast<char>('A' + c))] =
          hundredths(leads.letters[c].margin);
    }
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
  nlohmann::ordered_json object = {{"cryptogram", cryptogram},
                                   {"solutions", std::move(solutions)},
                                   {"keys", result.keys},
                                   {"complete", result.complete},
                                   {"millis", result.millis},
                                   {"confidence", std::move(confidence)},
                                   {"letterMargins", std::move(letterMargins)},
                                   {"answer", std::move(method)},
                                   {"wordBreaks", result.breaksKept ? "kept" : "none"}};
  if (!result.sentenceModel.empty()) object["sentenceModel"] = result.sentenceModel;
  return object;
}

nlohmann::ordered_json encryptJson(std::string_view text, std::string_view cryptogram,
                                   std::string_view key) {
  return {{"text", text}, {"cryptogram", cryptogram}, {"key", key}};
}

std::string jsonLine(const nlohmann::ordered_json& value) {
  // The -1 asks for no line breaks or indentation, and false leaves non-ASCII characters
  // unescaped. The replace handler matters because the default one throws on invalid UTF-8.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qb
