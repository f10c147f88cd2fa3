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
    mass[static_cast<size_t>(name[0] - 'A')] += std::pow(10.0, score);
    // A name without a vowel (JRR, HG) is initials run together: read
    // as initials.
    if (name.find_first_of("AEIOUY") == std::string_view::npos) return;
    add(name, score - namesPenalty, name.size() >= kShortestSurname);
  });
  const double total = std::accumulate(mass.begin(), mass.end(), 0.0);
  for (size_t c = 0; c < 26; ++c) {
    initial_[c] =
        total > 0
            ? static_cast<float>(std::log10(std::max(mass[c], total * 1e-4) / total)) + kInitialCost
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
  // Counts the children with lower letters: with children A, C and D, looking up D leaves A and C,
  // so the node is at first + 2.
  return &nodes_[node.first + static_cast<uint32_t>(std::popcount(node.children & (bit - 1)))];
}

// The search's inner loop: a trie step per letter, each a popcount. Runs
// of initials cost nothing where there is no name: those after a name are
// pushed ahead from where one ends, those before a surname are found from
// the splits before them when the walk meets one.
template <bool kTrack>
[[gnu::always_inline]] inline void WordSegmenter::runWith(const uint8_t* letters, size_t n,
                                                          float* table, uint32_t* from) const {
  constexpr float kNever = -std::numeric_limits<float>::infinity();
  const size_t stride = n + 1;
  float* const best = table;
  float* const named = table + stride;
  float* const after = table + 2 * stride;  // ends in initials after a name
  uint32_t* const fromNamed = kTrack ? from + stride : nullptr;
  uint32_t* const afterRun = kTrack ? from + 2 * stride : nullptr;
  best[0] = 0;
  for (size_t i = 1; i < kTables * stride; ++i) table[i] = kNever;
  for (size_t j = 0; j < n; ++j) {
    const float here = best[j];
    if (here + kUnlistedLetter > best[j + 1]) {
      best[j + 1] = here + kUnlistedLetter;
      if constexpr (kTrack) from[j + 1] = static_cast<uint32_t>(j);
    }
    if (named[j] != kNever) {
      float initials = named[j];
      for (size_t k = 1; k <= kMaxInitials && j + k <= n; ++k) {
        initials += initial_[letters[j + k - 1]];
        if (initials > after[j + k]) {
          after[j + k] = initials;
          if constexpr (kTrack) afterRun[j + k] = static_cast<uint32_t>(k);
        }
      }
    }
    // Any word may follow initials after a name.
    float base = here;
    uint32_t baseFrom = static_cast<uint32_t>(j);
    if (after[j] > base) {
      base = after[j];
      if constexpr (kTrack) baseFrom |= afterRun[j] << kRunShift | kAfterName;
    }
    bool surnameSeen = false;
    float initials = kNever;
    uint32_t initialsFrom = 0;
    const Node* node = &nodes_[0];
    for (size_t i = j; i < n; ++i) {
      node = child(*node, letters[i]);
      if (node == nullptr) break;
      if (node->score == kNone) continue;
      float s = base + node->score;
      uint32_t sFrom = baseFrom;
      if ((node->children & kName) != 0) {
        if (!surnameSeen) {
          // The best split that ends at j-1, j-2, ... then in initials.
          surnameSeen = true;
          float run = 0;
          for (size_t k = 1; k <= kMaxInitials && k <= j; ++k) {
            run += initial_[letters[j - k]];
            if (best[j - k] + run > initials) {
              initials = best[j - k] + run;
              initialsFrom = static_cast<uint32_t>(j) | static_cast<uint32_t>(k) << kRunShift;
            }
          }
        }
        if (initials > base) {
          s = initials + node->score;
          sFrom = initialsFrom;
        }
        if (s > named[i + 1]) {
          named[i + 1] = s;
          if constexpr (kTrack) fromNamed[i + 1] = sFrom;
        }
      }
      if (s > best[i + 1]) {
        best[i + 1] = s;
        if constexpr (kTrack) from[i + 1] = sFrom;
      }
    }
  }
}

QB_POPCOUNT_CLONES void WordSegmenter::run(const uint8_t* letters, size_t n, float* table,
                                           uint32_t* from) const {
  if (from) {
    runWith<true>(letters, n, table, from);
  } else {
    runWith<false>(letters, n, table, nullptr);
  }
}

double WordSegmenter::score(const uint8_t* letters, size_t n, std::vector<float>* scratch) const {
  scratch->resize(kTables * (n + 1));
  run(letters, n, scratch->data(), nullptr);
  return (*scratch)[n];
}

std::vector<size_t> WordSegmenter::split(const uint8_t* letters, size_t n,
                                         std::vector<bool>* initials) const {
  std::vector<float> table(kTables * (n + 1));
  std::vector<uint32_t> from(kTables * (n + 1), 0);
  run(letters, n, table.data(), from.data());
  // Backwards: each part's length, kInitialPart set for an initial.
  constexpr uint32_t kStart = (1U << kRunShift) - 1;
  std::vector<uint32_t> backwards;
  bool afterName = false;
  for (size_t at = n; at > 0;) {
    const uint32_t f = from[afterName ? n + 1 + at : at];
    const uint32_t start = f & kStart, run = (f >> kRunShift) & 3;
    backwards.push_back(static_cast<uint32_t>(at - start));
    for (uint32_t k = 0; k < run; ++k) backwards.push_back(1 | kInitialPart);
    at = start - run;
    afterName = (f & kAfterName) != 0;
  }
  return partsOf(letters, backwards, initials);
}

std::vector<size_t> WordSegmenter::partsOf(const uint8_t* letters,
                                           const std::vector<uint32_t>& backwards,
                                           std::vector<bool>* initials) const {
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
