#include "ranking/sentence_settle.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace qb {

SentenceSettled settleBySentence(std::vector<RankedDecoding> likeliest, const SentenceJudge& judge,
                                 size_t top) {
  if (likeliest.size() > judge.weights.decodings) likeliest.resize(judge.weights.decodings);
  std::vector<std::string> texts;
  for (const RankedDecoding& d : likeliest) texts.push_back(d.text);
  const std::vector<double> sentence = judge.model->log10Probs(texts, judge.weights.casing);
  std::vector<double> sums;
  for (size_t i = 0; i < likeliest.size(); ++i) {
    sums.push_back(likeliest[i].score + judge.weights.weight * sentence[i]);
  }
  std::vector<size_t> order(likeliest.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Ties keep the 3-gram's order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return sums[a] > sums[b]; });
  SentenceSettled settled;
  for (size_t i : order) {
    if (settled.decodings.size() == top) break;
    settled.decodings.push_back(std::move(likeliest[i]));
    settled.sums.push_back(sums[i]);
  }
  if (order.size() >= 2) {
    settled.margin = sums[order[0]] - sums[order[1]];
    settled.close = *settled.margin < judge.weights.sure;
  }
  return settled;
}

}  // namespace qb
