#include "scoring/vocabulary.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "words/known_places.h"
#include "words/word_table.h"

namespace qb {

namespace {

bool isLowerLetters(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

Vocabulary::Vocabulary(int32_t count, Spelling spelling)
    : count_(count), spelling_(std::move(spelling)) {}

void Vocabulary::table(size_t length) const {
  std::call_once(counted_, [this] {
    // The ids in order within each length: counted, then placed.
    std::vector<uint8_t> lengths(static_cast<size_t>(count_));
    std::array<uint32_t, kLongest + 1> next{};
    for (int32_t id = 0; id < count_; ++id) {
      const size_t n = std::min(spelling_(id).size(), kLongest);
      lengths[static_cast<size_t>(id)] = static_cast<uint8_t>(n);
      if (n < kLongest) ++next[n + 1];
    }
    std::partial_sum(next.begin(), next.end(), next.begin());
    starts_ = next;
    byLength_.resize(next.back());
    for (int32_t id = 0; id < count_; ++id) {
      const size_t n = lengths[static_cast<size_t>(id)];
      if (n < kLongest) byLength_[next[n]++] = id;
    }
  });
  Length& l = lengths_[length];
  std::call_once(l.tabled, [&] {
    // The words of letters alone, upper-cased in the order of their ids,
    // each with its pattern (forms), then ordered by their pattern's hash.
    const size_t count = starts_[length + 1] - starts_[length];
    std::string upper, forms;
    upper.reserve(count * length);
    forms.reserve(count * length);
    std::vector<std::pair<uint64_t, size_t>> order;  // hash, word number
    order.reserve(count);
    std::string form;
    for (uint32_t i = starts_[length]; i < starts_[length + 1]; ++i) {
      const std::string_view word = spelling_(byLength_[i]);
      if (!isLowerLetters(word)) continue;
      for (char c : word) upper += static_cast<char>(c - 'a' + 'A');
      const std::string_view added(upper.data() + upper.size() - length, length);
      order.emplace_back(canonicalForm(added, &form), order.size());
      forms += form;
    }
    std::sort(order.begin(), order.end());
    l.words.resize(upper.size());
    l.hashes.resize(order.size());
    auto formOf = [&](size_t k) {
      return std::string_view(forms).substr(order[k].second * length, length);
    };
    for (size_t k = 0; k < order.size(); ++k) {
      const std::string_view word(upper.data() + order[k].second * length, length);
      std::copy(word.begin(), word.end(), l.words.begin() + static_cast<long>(k * length));
      l.hashes[k] = order[k].first;
      // The words of one hash have one pattern, unless the hashes of two
      // patterns meet: then each word found is checked.
      if (k > 0 && order[k].first == order[k - 1].first && formOf(k) != formOf(k - 1)) {
        l.sharedHashes = true;
      }
    }
  });
}

void Vocabulary::forEachLike(std::string_view part, std::string_view known,
                             const std::function<void(std::string_view)>& visit) const {
  if (part.empty() || part.size() >= kLongest || !isLetters(part)) return;
  if (!known.empty() && known.size() != part.size()) return;
  const KnownPlaces places(known);
  table(part.size());
  const Length& l = lengths_[part.size()];
  std::string form, found;
  const uint64_t hash = canonicalForm(part, &form);
  const auto [begin, end] = std::equal_range(l.hashes.begin(), l.hashes.end(), hash);
  for (auto at = begin; at != end; ++at) {
    const std::string_view word(l.words.data() + (at - l.hashes.begin()) * part.size(),
                                part.size());
    // Another pattern may have the same hash: where none has, the first
    // word's pattern is every word's.
    if (at == begin || l.sharedHashes) {
      canonicalForm(word, &found);
      if (found != form) {
        if (l.sharedHashes) continue;
        return;
      }
    }
    if (places.agree(word)) visit(word);
  }
}

}  // namespace qb
