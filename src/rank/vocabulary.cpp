#include "rank/vocabulary.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace qb {

namespace {

bool isLetter(char c) {
  const char lower = static_cast<char>(c | 0x20);
  return lower >= 'a' && lower <= 'z';
}

// A letter's number, upper or lower case alike. REQUIRES: isLetter(c).
size_t letterOf(char c) { return static_cast<size_t>((c | 0x20) - 'a'); }

// A hash of a word's letter pattern: each letter replaced by its number in
// order of first appearance. REQUIRES: letters only.
uint64_t patternHash(std::string_view word) {
  std::array<uint8_t, 26> number{};
  uint8_t next = 1;
  uint64_t hash = 0xcbf29ce484222325u;
  for (char c : word) {
    uint8_t& n = number[letterOf(c)];
    if (n == 0) n = next++;
    hash = (hash ^ n) * 0x100000001b3u;
  }
  return hash ^ (hash >> 29);
}

// Whether two words of letters, of the same length, have the same pattern:
// their letters stand for one another one to one.
bool samePattern(std::string_view a, std::string_view b) {
  std::array<uint8_t, 26> ab{}, ba{};  // a letter's partner + 1, 0 for none yet
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t x = letterOf(a[i]), y = letterOf(b[i]);
    if (ab[x] == 0 && ba[y] == 0) {
      ab[x] = static_cast<uint8_t>(y + 1);
      ba[y] = static_cast<uint8_t>(x + 1);
    } else if (ab[x] != y + 1 || ba[y] != x + 1) {
      return false;
    }
  }
  return true;
}

bool isLowerLetters(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

Vocabulary::Vocabulary(int32_t count, Spelling spelling)
    : count_(count), spelling_(std::move(spelling)) {}

void Vocabulary::table(size_t length) const {
  std::call_once(counted_, [this] {
    // The ids in order within each length, in one pass over the words.
    std::array<uint32_t, kLongest + 1> next{};
    for (int32_t id = 0; id < count_; ++id) {
      const size_t n = spelling_(id).size();
      if (n < kLongest) ++next[n + 1];
    }
    std::partial_sum(next.begin(), next.end(), next.begin());
    starts_ = next;
    byLength_.resize(next.back());
    for (int32_t id = 0; id < count_; ++id) {
      const size_t n = spelling_(id).size();
      if (n < kLongest) byLength_[next[n]++] = id;
    }
  });
  Length& l = lengths_[length];
  std::call_once(l.tabled, [&] {
    std::vector<std::pair<uint64_t, int32_t>> order;
    for (uint32_t i = starts_[length]; i < starts_[length + 1]; ++i) {
      const std::string_view word = spelling_(byLength_[i]);
      if (isLowerLetters(word)) order.emplace_back(patternHash(word), byLength_[i]);
    }
    std::sort(order.begin(), order.end());
    l.words.resize(order.size() * length);
    l.hashes.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      const std::string_view word = spelling_(order[k].second);
      std::transform(word.begin(), word.end(), l.words.begin() + static_cast<long>(k * length),
                     [](char c) { return static_cast<char>(c - 'a' + 'A'); });
      l.hashes[k] = order[k].first;
      // The words of one hash have one pattern, unless the hashes of two
      // patterns meet: then each word found is checked.
      if (k > 0 && order[k].first == order[k - 1].first &&
          !samePattern(word, spelling_(order[k - 1].second))) {
        l.sharedHashes = true;
      }
    }
  });
}

void Vocabulary::forEachLike(std::string_view part,
                             const std::function<void(std::string_view)>& visit) const {
  if (part.empty() || part.size() >= kLongest || !std::all_of(part.begin(), part.end(), isLetter)) {
    return;
  }
  table(part.size());
  const Length& l = lengths_[part.size()];
  const auto [begin, end] = std::equal_range(l.hashes.begin(), l.hashes.end(), patternHash(part));
  for (auto at = begin; at != end; ++at) {
    const std::string_view word(l.words.data() + (at - l.hashes.begin()) * part.size(),
                                part.size());
    // Another pattern may have the same hash.
    if (at == begin || l.sharedHashes) {
      if (!samePattern(part, word)) {
        if (l.sharedHashes) continue;
        return;
      }
    }
    visit(word);
  }
}

}  // namespace qb
