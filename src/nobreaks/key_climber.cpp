/*
 * Climbs from a starting key by trying swaps of two plain letters and keeping those that raise the
 * score. The constructor works out which letters are free, where each stands in the text and which
 * swaps can matter; randomKey and shaken supply starting points, and climb does the search. During
 * a climb plain_ must stay the decoding of the current key, since current() scores plain_ and
 * never looks at the key.
 */
#include "nobreaks/key_climber.h"

#include <algorithm>
#include <utility>

namespace qb {

KeyClimber::KeyClimber(const LetterQuadgrams& letters, const WordSegmenter& words,
                       std::vector<uint8_t> cipher, const std::array<int, 26>& known,
                       double wordWeight)
    : letters_(letters),
      words_(words),
      cipher_(std::move(cipher)),
      known_(known),
      wordWeight_(wordWeight) {
  for (size_t i = 0; i < cipher_.size(); ++i) at_[cipher_[i]].push_back(static_cast<uint32_t>(i));
  for (uint8_t c = 0; c < 26; ++c) {
    if (known_[c] < 0) free_.push_back(c);
  }
  // A swap must move a letter of the text; two letters absent from it
  // change nothing.
  for (size_t i = 0; i < free_.size(); ++i) {
    for (size_t j = i + 1; j < free_.size(); ++j) {
      // With 20 free letters, 5 of them absent from the text, 190 - 10 = 180 pairs remain.
      if (!at_[free_[i]].empty() || !at_[free_[j]].empty()) pairs_.emplace_back(free_[i], free_[j]);
    }
  }
  plain_.resize(cipher_.size());
}

PlainOf KeyClimber::randomKey(std::mt19937_64& random) const {
  // The known letters keep their plain letters; the free cipher letters
  // share the others at random.
  PlainOf key{};
  std::array<bool, 26> taken{};
  for (uint8_t c = 0; c < 26; ++c) {
    if (known_[c] >= 0) {
      key[c] = static_cast<uint8_t>(known_[c]);
      taken[key[c]] = true;
    }
  }
  std::vector<uint8_t> rest;
  for (uint8_t p = 0; p < 26; ++p) {
    if (!taken[p]) rest.push_back(p);
  }
  std::shuffle(rest.begin(), rest.end(), random);
  // The known letters are one-to-one, so `rest` has exactly as many entries as free_.
  for (size_t i = 0; i < free_.size(); ++i) key[free_[i]] = rest[i];
  return key;
}

PlainOf KeyClimber::shaken(PlainOf key, int swaps, std::mt19937_64& random) const {
  // With no pairs, size() - 1 below would wrap round to a huge bound.
  if (pairs_.empty()) return key;
  std::uniform_int_distribution<size_t> pick(0, pairs_.size() - 1);
  for (int i = 0; i < swaps; ++i) {
    // Pairs are drawn with replacement, so a later swap may undo an earlier one.
    const auto [a, b] = pairs_[pick(random)];
    std::swap(key[a], key[b]);
  }
  return key;
}

std::vector<uint8_t> KeyClimber::decode(const PlainOf& key) const {
  std::vector<uint8_t> plain(cipher_.size());
  for (size_t i = 0; i < cipher_.size(); ++i) plain[i] = key[cipher_[i]];
  return plain;
}

double KeyClimber::current(bool withWords) {
  double total = letters_.score(plain_.data(), plain_.size());
  if (withWords && wordWeight_ != 0) {
    total += wordWeight_ * words_.score(plain_.data(), plain_.size(), &scratch_);
  }
  return total;
}

double KeyClimber::score(const PlainOf& key) {
  for (size_t i = 0; i < cipher_.size(); ++i) plain_[i] = key[cipher_[i]];
  return current(true);
}

// Updates only the positions of the two letters instead of decoding the whole text again. Calling
// it twice with the same pair restores both key and plain_.
void KeyClimber::swapIn(PlainOf* key, uint8_t a, uint8_t b) {
  std::swap((*key)[a], (*key)[b]);
  for (uint32_t i : at_[a]) plain_[i] = (*key)[a];
  for (uint32_t i : at_[b]) plain_[i] = (*key)[b];
}

double KeyClimber::climb(PlainOf* key, std::mt19937_64& random, const std::atomic<bool>* stop) {
  // Letters alone first, which is cheap and gets most of the way; then
  // words too, from there.
  for (const bool withWords : {false, true}) {
    for (size_t i = 0; i < cipher_.size(); ++i) plain_[i] = (*key)[cipher_[i]];
    double best = current(withWords);
    bool improved = true;
    while (improved) {
      improved = false;
      std::shuffle(pairs_.begin(), pairs_.end(), random);
      for (const auto& [a, b] : pairs_) {
        swapIn(key, a, b);
        const double s = current(withWords);
        // Only a strict gain counts. Ties are undone, so the climb cannot circle among equal keys
        // and must end.
        if (s > best) {
          best = s;
          improved = true;
        } else {
          swapIn(key, a, b);
        }
      }
      // The flag is read once a pass, after all pairs have been tried.
      if (stop && stop->load(std::memory_order_relaxed)) break;
    }
    // Without a word weight the second round would score exactly as the first did.
    if (wordWeight_ == 0) return best;
  }
  return score(*key);
}

}  // namespace qb
