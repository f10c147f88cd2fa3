#include "search/decryption.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <utility>

#include "search/search_word.h"
#include "search/searcher.h"
#include "words/characters.h"

namespace qb {

namespace {

int letterIndex(char c) { return c - 'A'; }

}  // namespace

PreparedCandidates::PreparedCandidates() = default;
PreparedCandidates::~PreparedCandidates() = default;

struct Decryption::Impl {
  std::vector<SearchWord> words;
  PreparedCandidates own;  // when no other is given
  int budget = -1;
  Key::Table known{};
};

Decryption::Decryption(std::span<const Word* const> words, double skipFraction,
                       const Key::Table& known, PreparedCandidates* prepared)
    : impl_(std::make_unique<Impl>()) {
  if (!prepared) prepared = &impl_->own;
  impl_->known = known;
  const size_t n = words.size();
  // The largest s with s / n <= skipFraction; s / n grows with s, so the first
  // failure ends the count. NaN compares false and leaves -1.
  for (size_t s = 0; s <= n; ++s) {
    if (!(static_cast<double>(s) / static_cast<double>(n) <= skipFraction)) break;
    impl_->budget = static_cast<int>(s);
  }
  // Words that share one candidate list (the cracking run's words of one
  // pattern and apostrophe case do) share its prepared form too.
  impl_->words.reserve(n);
  for (const Word* word : words) {
    SearchWord sw;
    sw.slot.fill(-1);
    std::vector<int> firstPositions;
    const std::string& cipher = word->getEncWord();
    for (size_t i = 0; i < cipher.size(); ++i) {
      if (!isUpperLetter(cipher[i])) continue;
      const int x = letterIndex(cipher[i]);
      if (sw.slot[static_cast<size_t>(x)] >= 0) continue;
      sw.slot[static_cast<size_t>(x)] = static_cast<int8_t>(sw.letters.size());
      sw.letters.push_back(static_cast<uint8_t>(x));
      sw.letterMask |= 1u << x;
      firstPositions.push_back(static_cast<int>(i));
    }
    auto [it, inserted] = prepared->sets_.try_emplace(&word->getPossibleWords(), nullptr);
    if (inserted) it->second = buildCandidateSet(firstPositions, word->getPossibleWords());
    sw.set = it->second.get();
    impl_->words.push_back(std::move(sw));
  }
}

Decryption::~Decryption() = default;

int Decryption::skipBudget() const { return impl_->budget; }

SearchResult Decryption::decrypt(KeySink& sink, const SearchControl& control) const {
  return runKeySearch(impl_->words, impl_->budget, impl_->known, sink, control);
}

std::vector<Key> Decryption::getKeys() const {
  struct Collect : KeySink {
    std::vector<Key> keys;
    void take(const KeyBatch& batch) override {
      for (size_t i = 0; i < batch.size(); ++i) keys.push_back(batch.key(i));
    }
  } collect;
  if (decrypt(collect) != SearchResult::kFound) {
    Key bad;
    bad.makeBad();
    return {bad};
  }
  return std::move(collect.keys);
}

std::string Decryption::replace(std::string_view cipher, const Key::Table& table) {
  // A character that is not a cipher letter agrees with anything.
  std::string partial = solutionText(cipher, table);
  for (size_t i = 0; i < cipher.size(); ++i) {
    if (!isUpperLetter(cipher[i])) partial[i] = '*';
  }
  return partial;
}

bool Decryption::isPossibility(std::string_view candidate, std::string_view partial,
                               const std::array<bool, 26>& used) {
  for (size_t k = 0; k < candidate.size(); ++k) {
    const char x = candidate[k];
    const char p = k < partial.size() ? partial[k] : '*';
    if (p != '*') {
      if (x != p) return false;
    } else if (isUpperLetter(x) && used[static_cast<size_t>(letterIndex(x))]) {
      return false;
    }
  }
  return true;
}

double Decryption::percentCracked(std::string_view text) {
  if (text.empty()) return 0.0;
  const auto decided =
      static_cast<long long>(text.size()) - std::count(text.begin(), text.end(), '*');
  return static_cast<double>(100 * decided / static_cast<long long>(text.size()));
}

}  // namespace qb
