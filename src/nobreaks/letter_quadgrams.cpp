#include "nobreaks/letter_quadgrams.h"

#include <cmath>

#include "nobreaks/stat_entries.h"

namespace qb {

namespace {

// Each order's estimate leans on the next lower one as if it had been seen
// this many times more (interpolated smoothing): a 4-gram never seen in the
// sample is not impossible, only as likely as its 3-gram makes it.
constexpr double kLean = 4.0;

// Fills `out` (size 26^(order)) with log10 P(last | before) from `counts` of
// that order and the probabilities `lower` of the order below it, in
// probabilities not logs.
std::vector<double> smoothed(const std::vector<double>& counts, const std::vector<double>& lower) {
  std::vector<double> p(counts.size());
  const size_t groups = counts.size() / 26;
  const size_t lowerGroups = lower.size() / 26;
  for (size_t g = 0; g < groups; ++g) {
    double total = 0;
    for (size_t d = 0; d < 26; ++d) total += counts[g * 26 + d];
    const size_t lg = lowerGroups == 0 ? 0 : g % lowerGroups;
    for (size_t d = 0; d < 26; ++d) {
      p[g * 26 + d] = (counts[g * 26 + d] + kLean * lower[lg * 26 + d]) / (total + kLean);
    }
  }
  return p;
}

std::vector<float> logs(const std::vector<double>& p) {
  std::vector<float> out(p.size());
  for (size_t i = 0; i < p.size(); ++i) out[i] = static_cast<float>(std::log10(p[i]));
  return out;
}

}  // namespace

LetterQuadgrams::LetterQuadgrams(std::string_view countsText) {
  std::vector<double> c4(26 * 26 * 26 * 26, 0.0);
  forEachEntry(countsText, [&](std::string_view gram, double count) {
    if (gram.size() != 4) return;
    uint32_t packed = 0;
    for (char c : gram) packed = packed * 26 + static_cast<uint32_t>(c - 'A');
    c4[packed] += count;
  });
  // Lower orders: the 4-gram counts summed over their first letters.
  std::vector<double> c3(26 * 26 * 26, 0.0), c2(26 * 26, 0.0), c1(26, 0.0);
  for (size_t i = 0; i < c4.size(); ++i) c3[i % c3.size()] += c4[i];
  for (size_t i = 0; i < c3.size(); ++i) c2[i % c2.size()] += c3[i];
  for (size_t i = 0; i < c2.size(); ++i) c1[i % c1.size()] += c2[i];
  const std::vector<double> even(26, 1.0 / 26);
  // Every letter is seen at least once, so no probability is zero.
  for (double& c : c1) c += 1;
  const std::vector<double> p1 = smoothed(c1, even);
  const std::vector<double> p2 = smoothed(c2, p1);
  const std::vector<double> p3 = smoothed(c3, p2);
  const std::vector<double> p4 = smoothed(c4, p3);
  first_ = logs(p1);
  second_ = logs(p2);
  third_ = logs(p3);
  fourth_ = logs(p4);
}

double LetterQuadgrams::score(const uint8_t* letters, size_t n) const {
  if (n == 0) return 0;
  double total = first_[letters[0]];
  if (n > 1) total += second_[letters[0] * 26u + letters[1]];
  if (n < 3) return total;
  total += third_[(letters[0] * 26u + letters[1]) * 26u + letters[2]];
  // Each 4-gram's index from its own letters: no step waits for the one
  // before it but for the sum.
  for (size_t i = 3; i < n; ++i) {
    total += fourth_[((letters[i - 3] * 26u + letters[i - 2]) * 26u + letters[i - 1]) * 26u +
                     letters[i]];
  }
  return total;
}

}  // namespace qb
