#include "nobreaks/word_segmenter.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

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
  std::vector<bool> named(1);
  auto add = [&](std::string_view word, double score, bool name) {
    size_t at = 0;
    for (char letter : word) {
      const auto c = static_cast<size_t>(letter - 'A');
      if (trie[at].next[c] < 0) {
        trie[at].next[c] = static_cast<int32_t>(trie.size());
        trie.emplace_back();
        named.push_back(false);
      }
      at = static_cast<size_t>(trie[at].next[c]);
    }
    trie[at].score = static_cast<float>(score);
    named[at] = named[at] || name;
  };
  forEachEntry(wordsText, [&](std::string_view word, double score) { add(word, score, false); });
  // An initial's letter is as likely as the names that begin with it (a
  // letter none begins with still a rare one).
  std::array<double, 26> mass{};
  forEachEntry(namesText, [&](std::string_view name, double score) {
    add(name, score - namesPenalty, true);
    mass[static_cast<size_t>(name[0] - 'A')] += std::pow(10.0, score);
  });
  const double total = std::accumulate(mass.begin(), mass.end(), 0.0);
  for (size_t c = 0; c < 26; ++c) {
    initial_[c] = total > 0 ? static_cast<float>(std::log10(std::max(mass[c], total * 1e-4) / total)) +
                                  kInitialCost
                            : -std::numeric_limits<float>::infinity();
  }
  nodes_.resize(trie.size());
  std::vector<size_t> order{0};  // trie index of each laid-out node
  for (size_t i = 0; i < order.size(); ++i) {
    const Building& b = trie[order[i]];
    nodes_[i].score = b.score;
    if (named[order[i]]) nodes_[i].children |= kName;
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
                                           float* runs, uint32_t* from) const {
  constexpr float kNever = -std::numeric_limits<float>::infinity();
  best[0] = 0;
  for (size_t i = 1; i <= n; ++i) best[i] = kNever;
  for (size_t i = 0; i < kMaxInitials * (n + 1); ++i) runs[i] = kNever;
  for (size_t j = 0; j < n; ++j) {
    const float here = best[j];
    // The best beginning that ends in initials, before a name from j on.
    float initials = kNever;
    uint32_t run = 0;
    for (size_t k = 0; k < kMaxInitials; ++k) {
      if (runs[k * (n + 1) + j] > initials) {
        initials = runs[k * (n + 1) + j];
        run = static_cast<uint32_t>(k + 1);
      }
    }
    const float initial = initial_[letters[j]];
    for (size_t k = kMaxInitials - 1; k > 0; --k) {
      runs[k * (n + 1) + j + 1] = runs[(k - 1) * (n + 1) + j] + initial;
    }
    runs[j + 1] = here + initial;
    if (here + kUnlistedLetter > best[j + 1]) {
      best[j + 1] = here + kUnlistedLetter;
      if (from) from[j + 1] = static_cast<uint32_t>(j);
    }
    const Node* node = &nodes_[0];
    for (size_t i = j; i < n; ++i) {
      node = child(*node, letters[i]);
      if (node == nullptr) break;
      if (node->score == kNone) continue;
      if (here + node->score > best[i + 1]) {
        best[i + 1] = here + node->score;
        if (from) from[i + 1] = static_cast<uint32_t>(j);
      }
      if ((node->children & kName) != 0 && initials + node->score > best[i + 1]) {
        best[i + 1] = initials + node->score;
        if (from) from[i + 1] = static_cast<uint32_t>(j) | run << kRunShift;
      }
    }
  }
}

double WordSegmenter::score(const uint8_t* letters, size_t n, std::vector<float>* scratch) const {
  scratch->resize((kMaxInitials + 1) * (n + 1));
  run(letters, n, scratch->data(), scratch->data() + n + 1, nullptr);
  return (*scratch)[n];
}

std::vector<size_t> WordSegmenter::split(const uint8_t* letters, size_t n,
                                         std::vector<bool>* initials) const {
  std::vector<float> best(n + 1), runs(kMaxInitials * (n + 1));
  std::vector<uint32_t> from(n + 1, 0);
  run(letters, n, best.data(), runs.data(), from.data());
  // Backwards: each part's length, kInitialPart set for an initial.
  constexpr uint32_t kStart = (1U << kRunShift) - 1;
  std::vector<uint32_t> backwards;
  for (size_t at = n; at > 0;) {
    const uint32_t start = from[at] & kStart, run = from[at] >> kRunShift;
    backwards.push_back(static_cast<uint32_t>(at - start));
    for (uint32_t k = 0; k < run; ++k) backwards.push_back(1 | kInitialPart);
    at = start - run;
  }
  // Letters that belong to no listed word, side by side, make one part.
  std::vector<size_t> parts;
  if (initials) initials->clear();
  size_t at = 0;
  bool lastUnlisted = false;
  for (auto it = backwards.rbegin(); it != backwards.rend(); ++it) {
    const bool initial = (*it & kInitialPart) != 0;
    const size_t length = *it & ~kInitialPart;
    const bool unlisted = !initial && length == 1 && !lists(letters + at, 1);
    if (unlisted && lastUnlisted) {
      ++parts.back();
    } else {
      parts.push_back(length);
      if (initials) initials->push_back(initial);
    }
    lastUnlisted = unlisted;
    at += length;
  }
  return parts;
}

bool WordSegmenter::lists(const uint8_t* letters, size_t n) const {
  const Node* node = &nodes_[0];
  for (size_t i = 0; i < n && node; ++i) node = child(*node, letters[i]);
  return node != nullptr && n > 0 && node->score != kNone;
}

}  // namespace qb
