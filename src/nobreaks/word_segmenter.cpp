#include "nobreaks/word_segmenter.h"

#include <array>
#include <bit>
#include <limits>

#include "base/cpu_dispatch.h"
#include "nobreaks/stat_entries.h"

namespace qb {

WordSegmenter::WordSegmenter(std::string_view wordsText, std::string_view namesText,
                             double namesPenalty) {
  // A plain trie first, then laid out breadth first with each node's
  // children side by side.
  struct Building {
    std::array<int32_t, 26> next;
    float score = kNone;
    Building() { next.fill(-1); }
  };
  std::vector<Building> trie(1);
  auto add = [&](std::string_view word, double score) {
    size_t at = 0;
    for (char letter : word) {
      const auto c = static_cast<size_t>(letter - 'A');
      if (trie[at].next[c] < 0) {
        trie[at].next[c] = static_cast<int32_t>(trie.size());
        trie.emplace_back();
      }
      at = static_cast<size_t>(trie[at].next[c]);
    }
    trie[at].score = static_cast<float>(score);
  };
  forEachEntry(wordsText, add);
  forEachEntry(namesText,
               [&](std::string_view name, double score) { add(name, score - namesPenalty); });
  nodes_.resize(trie.size());
  std::vector<size_t> order{0};  // trie index of each laid-out node
  for (size_t i = 0; i < order.size(); ++i) {
    const Building& b = trie[order[i]];
    nodes_[i].score = b.score;
    nodes_[i].first = static_cast<uint32_t>(order.size());
    for (size_t c = 0; c < 26; ++c) {
      if (b.next[c] < 0) continue;
      nodes_[i].children |= 1U << c;
      order.push_back(static_cast<size_t>(b.next[c]));
    }
  }
}

const WordSegmenter::Node* WordSegmenter::child(const Node& node, uint8_t letter) const {
  const uint32_t bit = 1U << letter;
  if ((node.children & bit) == 0) return nullptr;
  return &nodes_[node.first + static_cast<uint32_t>(std::popcount(node.children & (bit - 1)))];
}

// The search's inner loop: a trie step per letter, each a popcount.
QB_POPCOUNT_CLONES void WordSegmenter::run(const uint8_t* letters, size_t n, float* best,
                                           uint32_t* from) const {
  best[0] = 0;
  for (size_t i = 1; i <= n; ++i) best[i] = -std::numeric_limits<float>::infinity();
  for (size_t j = 0; j < n; ++j) {
    const float here = best[j];
    if (here + kUnlistedLetter > best[j + 1]) {
      best[j + 1] = here + kUnlistedLetter;
      if (from) from[j + 1] = static_cast<uint32_t>(j);
    }
    const Node* node = &nodes_[0];
    for (size_t i = j; i < n; ++i) {
      node = child(*node, letters[i]);
      if (node == nullptr) break;
      if (node->score != kNone && here + node->score > best[i + 1]) {
        best[i + 1] = here + node->score;
        if (from) from[i + 1] = static_cast<uint32_t>(j);
      }
    }
  }
}

double WordSegmenter::score(const uint8_t* letters, size_t n, std::vector<float>* scratch) const {
  scratch->resize(n + 1);
  run(letters, n, scratch->data(), nullptr);
  return (*scratch)[n];
}

std::vector<size_t> WordSegmenter::split(const uint8_t* letters, size_t n) const {
  std::vector<float> best(n + 1);
  std::vector<uint32_t> from(n + 1, 0);
  run(letters, n, best.data(), from.data());
  std::vector<size_t> backwards;
  for (size_t at = n; at > 0; at = from[at]) backwards.push_back(at - from[at]);
  // Letters that belong to no listed word, side by side, make one part.
  std::vector<size_t> parts;
  size_t at = 0;
  bool lastUnlisted = false;
  for (auto it = backwards.rbegin(); it != backwards.rend(); ++it) {
    const bool unlisted = *it == 1 && !lists(letters + at, 1);
    if (unlisted && lastUnlisted) {
      ++parts.back();
    } else {
      parts.push_back(*it);
    }
    lastUnlisted = unlisted;
    at += *it;
  }
  return parts;
}

bool WordSegmenter::lists(const uint8_t* letters, size_t n) const {
  const Node* node = &nodes_[0];
  for (size_t i = 0; i < n && node; ++i) node = child(*node, letters[i]);
  return node != nullptr && n > 0 && node->score != kNone;
}

}  // namespace qb
