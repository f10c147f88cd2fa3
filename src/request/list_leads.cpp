#include "request/list_leads.h"

#include <algorithm>

#include "ranking/close_calls.h"
#include "ranking/sentence_settle.h"

namespace qb {

ListLeads listLeads(std::string_view cryptogram, const SolveResult& result) {
  ListLeads leads;
  const std::vector<Solution>& list = result.solutions;
  if (list.empty() || !std::all_of(list.begin(), list.end(),
                                   [](const Solution& s) { return s.score.has_value(); })) {
    return leads;
  }
  leads.ranked = true;
  leads.behind.push_back(std::nullopt);
  // The sentence model ordered the list by rank; the 3-gram's score alone
  // may then fall or rise from one decoding to the next.
  const bool byRank =
      !result.sentenceModel.empty() &&
      std::all_of(list.begin(), list.end(), [](const Solution& s) { return s.rank.has_value(); });
  // With no other decoding in the list, the ranking's own runner-up is the
  // closest; with others, it is the second's lead already.
  std::optional<double> closest = result.confidence ? result.confidence->margin : std::nullopt;
  for (size_t i = 1; i < list.size(); ++i) {
    double lead = byRank ? *list[0].rank - *list[i].rank : *list[0].score - *list[i].score;
    if (i == 1 && result.confidence && result.confidence->margin) {
      lead = std::min(lead, *result.confidence->margin);
    }
    leads.behind.push_back(lead);
    closest = closest ? std::min(*closest, lead) : lead;
  }
  if (result.confidence) {
    const double sure = byRank ? SentenceWeights{}.sure : CloseCallWeights{}.sure;
    leads.confidence = Confidence{closest, closest && *closest < sure};
  }
  for (char c : cryptogram) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') continue;
    const size_t at = static_cast<size_t>(c - 'A');
    LetterMargin& letter = leads.letters[at];
    if (letter.decided || list[0].key.size() <= at || list[0].key[at] == '*') continue;
    letter.decided = true;
    for (size_t i = 1; i < list.size(); ++i) {
      if (list[i].key.size() > at && list[i].key[at] == list[0].key[at]) continue;
      letter.margin = letter.margin ? std::min(*letter.margin, *leads.behind[i]) : *leads.behind[i];
    }
  }
  return leads;
}

}  // namespace qb
