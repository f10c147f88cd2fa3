// The likeliest splits of a run of letters: the dynamic programme of
// WordSegmenter::split keeping the k best ways into each state instead of
// one. A state is a beginning of the letters and how its split ends: any
// way, in a surname, or in initials after a name.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "nobreaks/word_segmenter.h"

namespace qb {

namespace {

// One of the best ways into a state: its score, the way it extends, and
// what it adds: `run` initials, then a part of `length` letters (none for
// initials after a name).
struct Way {
  float score;
  uint32_t before;
  uint16_t length;
  uint8_t run;
};
constexpr uint32_t kFromStart = std::numeric_limits<uint32_t>::max();

enum State : size_t { kAny, kNamed, kAfter, kStates };

// The k best ways into each state, best first.
class Ways {
 public:
  Ways(size_t n, size_t k)
      : n_(n), k_(k), ways_(kStates * (n + 1) * k), counts_(kStates * (n + 1)) {}

  [[nodiscard]] uint32_t index(State state, size_t at) const {
    return static_cast<uint32_t>(state * (n_ + 1) + at);
  }
  [[nodiscard]] size_t count(uint32_t list) const { return counts_[list]; }
  [[nodiscard]] const Way& way(uint32_t list, size_t rank) const { return ways_[list * k_ + rank]; }
  [[nodiscard]] const Way& at(uint32_t flat) const { return ways_[flat]; }
  void start() {
    ways_[index(kAny, 0) * k_] = {0, kFromStart, 0, 0};
    counts_[index(kAny, 0)] = 1;
  }

  // Extends every way into `from` by `cost` into `to`.
  void extend(uint32_t from, float cost, uint32_t to, uint16_t length, uint8_t run) {
    for (size_t r = 0; r < counts_[from]; ++r) {
      const float score = way(from, r).score + cost;
      if (!offer(to, {score, static_cast<uint32_t>(from * k_ + r), length, run})) break;
    }
  }

 private:
  // Whether `way` joins the list `to` (later ways into `from` are worse).
  bool offer(uint32_t to, const Way& w) {
    Way* list = &ways_[to * k_];
    size_t& count = counts_[to];
    if (count == k_ && !(w.score > list[k_ - 1].score)) return false;
    size_t at = count < k_ ? count++ : k_ - 1;
    for (; at > 0 && w.score > list[at - 1].score; --at) list[at] = list[at - 1];
    list[at] = w;
    return true;
  }

  size_t n_, k_;
  std::vector<Way> ways_;
  std::vector<size_t> counts_;
};

}  // namespace

std::vector<WordSegmenter::Split> WordSegmenter::bestSplits(const uint8_t* letters, size_t n,
                                                            size_t k) const {
  if (k == 0) return {};
  // Room for a few ways that come to the same parts (a run of unlisted
  // letters that is also a word).
  const size_t kept = 2 * k;
  Ways ways(n, kept);
  ways.start();
  for (size_t j = 0; j < n; ++j) {
    const uint32_t any = ways.index(kAny, j);
    // A single letter that is a word is read as the likelier of the two.
    float single = kNone;
    if (const Node* node = child(nodes_[0], letters[j]); node && node->score != kNone) {
      single = node->score;
    }
    if (single == kNone || single < kUnlistedLetter) {
      ways.extend(any, kUnlistedLetter, ways.index(kAny, j + 1), 1, 0);
    }
    const uint32_t named = ways.index(kNamed, j);
    float run = 0;
    for (size_t r = 1; r <= kMaxInitials && j + r <= n && ways.count(named) > 0; ++r) {
      run += initial_[letters[j + r - 1]];
      ways.extend(named, run, ways.index(kAfter, j + r), 0, static_cast<uint8_t>(r));
    }
    const uint32_t after = ways.index(kAfter, j);
    const Node* node = &nodes_[0];
    for (size_t i = j; i < n; ++i) {
      node = child(*node, letters[i]);
      if (node == nullptr) break;
      if (node->score == kNone) continue;
      const auto length = static_cast<uint16_t>(i + 1 - j);
      const bool surname = (node->children & kName) != 0;
      for (const State to : {kAny, kNamed}) {
        if (to == kNamed && !surname) continue;
        const uint32_t into = ways.index(to, i + 1);
        if (length > 1 || node->score >= kUnlistedLetter) {
          ways.extend(any, node->score, into, length, 0);
        }
        ways.extend(after, node->score, into, length, 0);
        if (!surname) continue;
        // Initials right before a surname.
        float initials = 0;
        for (size_t r = 1; r <= kMaxInitials && r <= j; ++r) {
          initials += initial_[letters[j - r]];
          ways.extend(ways.index(kAny, j - r), initials + node->score, into, length,
                      static_cast<uint8_t>(r));
        }
      }
    }
  }
  std::vector<Split> splits;
  const uint32_t end = ways.index(kAny, n);
  for (size_t rank = 0; rank < ways.count(end) && splits.size() < k; ++rank) {
    std::vector<uint32_t> backwards;
    for (const Way* w = &ways.way(end, rank); w->before != kFromStart; w = &ways.at(w->before)) {
      if (w->length > 0) backwards.push_back(w->length);
      for (uint8_t r = 0; r < w->run; ++r) backwards.push_back(1 | kInitialPart);
    }
    Split split;
    split.parts = partsOf(letters, backwards, &split.initials);
    split.score = ways.way(end, rank).score;
    if (std::none_of(splits.begin(), splits.end(), [&](const Split& s) {
          return s.parts == split.parts && s.initials == split.initials;
        })) {
      splits.push_back(std::move(split));
    }
  }
  return splits;
}

}  // namespace qb
