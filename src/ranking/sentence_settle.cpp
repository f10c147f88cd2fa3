#include "ranking/sentence_settle.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>

#include "words/attribution.h"
#include "words/characters.h"

namespace qb {

std::string readingText(std::string_view text, SentenceCasing casing) {
  std::string out = inCasing(text, casing);
  const size_t from = attributionStart(text);
  if (casing != SentenceCasing::kSentence || from == std::string_view::npos) return out;
  bool first = true;  // the next word is the attribution's first
  for (size_t i = from; i < out.size(); ++i) {
    if (!isLetter(out[i]) || (i > 0 && (isLetter(out[i - 1]) || out[i - 1] == '\''))) continue;
    size_t end = i;
    while (end < out.size() && isLetter(out[end])) ++end;
    const size_t length = end - i;
    const bool joining =
        !first && length >= 2 && length <= 3 && end < out.size() && out[end] == ' ';
    if (!joining && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    first = false;
  }
  return out;
}

std::vector<double> readBySentence(SentenceReader& reader, std::span<const std::string> texts,
                                   SentenceCasing casing) {
  std::vector<std::string> read;
  for (const std::string& t : texts) read.push_back(readingText(t, casing));
  return reader.log10Probs(read, SentenceCasing::kAsIs);
}

SentenceSettled settleBySentence(std::vector<RankedDecoding> likeliest, SentenceReader& reader,
                                 const SentenceWeights& weights, size_t top) {
  if (likeliest.size() > weights.decodings) likeliest.resize(weights.decodings);
  std::vector<std::string> texts;
  for (const RankedDecoding& d : likeliest) texts.push_back(d.text);
  const std::vector<double> sentence = readBySentence(reader, texts, weights.casing);
  std::vector<double> sums;
  for (size_t i = 0; i < likeliest.size(); ++i) {
    sums.push_back(likeliest[i].score + weights.weight * sentence[i]);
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
    settled.close = *settled.margin < weights.sure;
  }
  return settled;
}

void addToSettled(SentenceSettled& settled, std::vector<RankedDecoding> more,
                  std::span<const double> sentence, const SentenceWeights& weights) {
  for (size_t i = 0; i < more.size(); ++i) {
    const double sum = more[i].score + weights.weight * sentence[i];
    const auto at =
        std::upper_bound(settled.sums.begin(), settled.sums.end(), sum, std::greater<>());
    settled.decodings.insert(settled.decodings.begin() + (at - settled.sums.begin()),
                             std::move(more[i]));
    settled.sums.insert(at, sum);
  }
  if (settled.sums.size() >= 2) {
    settled.margin = settled.sums[0] - settled.sums[1];
    settled.close = *settled.margin < weights.sure;
  }
}

}  // namespace qb
