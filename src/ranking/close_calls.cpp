#include "ranking/close_calls.h"

#include <algorithm>
#include <set>

namespace qb {

namespace {

// The distinct words of a text that hold no undecided letter.
std::set<std::string> wordsOf(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  bool undecided = false;
  auto flush = [&] {
    if (!word.empty() && !undecided) words.insert(word);
    word.clear();
    undecided = false;
  };
  for (char c : text) {
    if ((c >= 'A' && c <= 'Z') || c == '\'') {
      word += c;
    } else if (c == '*') {
      word += c;
      undecided = true;
    } else {
      flush();
    }
  }
  flush();
  return words;
}

// The sum over the pairs of `words` of their association, leaving out the
// pairs of two words of `common`: those count the same for every decoding
// compared.
double pairsSum(const Association& association, const std::set<std::string>& words,
                const std::set<std::string>& common) {
  double sum = 0;
  for (auto a = words.begin(); a != words.end(); ++a) {
    const bool aCommon = common.count(*a) > 0;
    for (auto b = std::next(a); b != words.end(); ++b) {
      if (aCommon && common.count(*b) > 0) continue;
      sum += association.pair(*a, *b);
    }
  }
  return sum;
}

}  // namespace

double textAssociation(const Association& association, const std::string& text) {
  return pairsSum(association, wordsOf(text), {});
}

Settled settleCloseCalls(std::vector<RankedDecoding> decodings, const Association* association,
                         size_t top, const CloseCallWeights& weights) {
  Settled settled;
  size_t close = 0;  // the decodings within the window of the best
  while (close < decodings.size() &&
         decodings[0].score - decodings[close].score <= weights.window) {
    ++close;
  }
  std::vector<double> combined;
  for (const RankedDecoding& d : decodings) combined.push_back(d.score);
  for (RankedDecoding& d : decodings) settled.decodings.push_back({std::move(d), std::nullopt});
  if (association && close >= 2) {
    std::vector<std::set<std::string>> words;
    for (size_t i = 0; i < close; ++i) words.push_back(wordsOf(settled.decodings[i].decoding.text));
    std::set<std::string> common = words[0];
    for (size_t i = 1; i < close; ++i) {
      std::set<std::string> both;
      std::set_intersection(common.begin(), common.end(), words[i].begin(), words[i].end(),
                            std::inserter(both, both.end()));
      common = std::move(both);
    }
    std::vector<size_t> order;
    for (size_t i = 0; i < close; ++i) {
      const double a = pairsSum(*association, words[i], common);
      settled.decodings[i].association = a;
      combined[i] += weights.weight * a;
      order.push_back(i);
    }
    // Ties keep the scores' order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return combined[x] > combined[y]; });
    std::vector<SettledDecoding> reordered;
    std::vector<double> sums;
    for (size_t i : order) {
      reordered.push_back(std::move(settled.decodings[i]));
      sums.push_back(combined[i]);
    }
    std::move(reordered.begin(), reordered.end(), settled.decodings.begin());
    std::copy(sums.begin(), sums.end(), combined.begin());
  }
  if (settled.decodings.size() >= 2) {
    settled.margin = combined[0] - combined[1];
    settled.close = *settled.margin < weights.sure;
  }
  if (settled.decodings.size() > top) settled.decodings.resize(top);
  return settled;
}

}  // namespace qb
