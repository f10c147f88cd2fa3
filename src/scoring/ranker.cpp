#include "scoring/ranker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>

#include "search/key.h"
#include "search/search_word.h"

namespace qb {

namespace {

// How many keys are scored in full: the rough score misjudges some texts
// that their context or a fill would lift. The same for any number of
// decodings asked for: where more are asked for, the pool grows, but the
// keys past the first kPoolSize by rough score are ranked after those,
// so that the first N of a longer list are the list of N.
constexpr size_t kPoolSize = 128;

// Distinct letters that fit a Pack.
constexpr size_t kPackLetters = 24;

// Groups of words in a word of a group set.
constexpr size_t kChunkGroups = 64;

constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();

// Worse first: a lower rough score, or the same one from a later key.
bool better(double roughA, uint64_t orderA, double roughB, uint64_t orderB) {
  return roughA > roughB || (roughA == roughB && orderA < orderB);
}

// Whether a bound on a rough score, summed in another order than the score
// itself, falls short of `bar` by more than rounding could make up.
bool fallsShort(double bound, double bar) { return bound < bar - 1e-6 * (1 + std::abs(bar)); }

// Whether the key of candidate `c` cannot beat `bar` by the scores of the
// words its candidate alone decodes, where they are known: the words it
// leaves undecided score 0 at best.
bool sinks(double fixed, std::vector<float>* const* byCandidate, size_t direct, uint32_t c,
           double bar) {
  double bound = fixed;
  for (size_t d = 0; d < direct; ++d) {
    const float s = (*byCandidate[d])[c];
    if (std::isnan(s)) return false;
    bound += s;
  }
  return fallsShort(bound, bar);
}

}  // namespace

Ranker::Ranker(const LanguageModel& model, const NameList& names, std::string_view upperText,
               size_t top, const WordTable* dictionary)
    : upper_(upperText),
      top_(top),
      poolSize_(std::max(kPoolSize, top)),
      scorer_(model, names, upperText, dictionary) {
  std::map<std::string, size_t> groups;
  for (const TextScorer::Token& token : scorer_.tokens()) {
    Word w;
    for (char c : token.cipher) {
      if (c < 'A' || c > 'Z') continue;
      const auto x = static_cast<uint8_t>(c - 'A');
      if (std::find(w.letters.begin(), w.letters.end(), x) == w.letters.end()) {
        w.letters.push_back(x);
      }
    }
    w.packs = w.letters.size() <= kPackLetters;
    // A name or an initial scores otherwise than a word of the same text.
    const auto [group, added] = groups.emplace(token.cipher + (token.initial ? "."
                                                               : token.name  ? "-"
                                                                             : ""),
                                               groups.size());
    w.group = group->second;
    if (added) {
      firstOf_.push_back(static_cast<uint32_t>(words_.size()));
      sizeOf_.push_back(0);
    }
    ++sizeOf_[w.group];
    kept_.push_back({token.letters, firstOf_[w.group], kUnknown});
    words_.push_back(std::move(w));
  }
  const size_t groupCount = groups.size();
  chunks_ = (groupCount + kChunkGroups - 1) / kChunkGroups;
  groupsWith_.assign(26 * chunks_, 0);
  for (size_t g = 0; g < groupCount; ++g) {
    for (uint32_t m = kept_[firstOf_[g]].mask; m; m &= m - 1) {
      groupsWith_[static_cast<size_t>(std::countr_zero(m)) * chunks_ + g / kChunkGroups] |=
          uint64_t{1} << (g % kChunkGroups);
    }
  }
  scored_.assign(chunks_, 0);
  byPack_.resize(groups.size());
  keyScores_.resize(groups.size());
  keyStamps_.assign(groups.size(), UINT64_MAX);
}

Ranker::Pack Ranker::pack(const Word& word, const Key::Table& key) const {
  Pack p;
  for (size_t k = 0; k < word.letters.size(); ++k) {
    const char plain = key[word.letters[k]];
    const uint64_t v = isDecided(plain) ? static_cast<uint64_t>(plain - 'A') : 26;
    if (k < 12) {
      p.lo |= v << (5 * k);
    } else {
      p.hi |= v << (5 * (k - 12));
    }
  }
  return p;
}

float Ranker::wordScore(size_t w, const Key::Table& key) {
  const Word& word = words_[w];
  auto score = [&] {
    decodeInto(scorer_.tokens()[w].cipher, key, &scratch_);
    return static_cast<float>(scorer_.tokenWord(w, scratch_).alone);
  };
  if (!word.packs) return score();
  auto& memo = byPack_[word.group];
  const Pack p = pack(word, key);
  auto it = memo.find(p);
  if (it == memo.end()) it = memo.emplace(p, score()).first;
  return it->second;
}

void Ranker::offer(double rough, uint64_t order, const Key::Table& key) {
  auto worse = [](const Entry& a, const Entry& b) {
    return better(a.rough, a.order, b.rough, b.order);
  };
  if (pool_.size() == poolSize_) {
    const Entry& worst = pool_.front();
    if (!better(rough, order, worst.rough, worst.order)) return;
  }
  // Another search may hand in a key again.
  if (!inPool_.insert(key).second) return;
  if (pool_.size() == poolSize_) {
    std::pop_heap(pool_.begin(), pool_.end(), worse);
    full_.erase(pool_.back().order);
    inPool_.erase(pool_.back().key);
    pool_.pop_back();
  }
  pool_.push_back({rough, order, key});
  std::push_heap(pool_.begin(), pool_.end(), worse);
}

void Ranker::startSearch() {
  byCandidate_.clear();
  for (Word& word : words_) word.memos = {};
}

uint64_t Ranker::groupsOf(uint32_t letters, size_t chunk) const {
  uint64_t groups = 0;
  for (; letters; letters &= letters - 1) {
    groups |= groupsWith_[static_cast<size_t>(std::countr_zero(letters)) * chunks_ + chunk];
  }
  return groups;
}

std::vector<float>* Ranker::memoOf(Word& word, const SearchWord* last) {
  if (word.memos[0].first == last) return word.memos[0].second;
  std::swap(word.memos[0], word.memos[1]);
  if (word.memos[0].first != last) {
    std::vector<float>* memo = &byCandidate_[{word.group, last}];
    if (memo->size() < last->set->count) memo->resize(last->set->count, kUnknown);
    word.memos[0] = {last, memo};
  }
  return word.memos[0].second;
}

void Ranker::take(const KeyBatch& batch) {
  const Key::Table& base = batch.base();
  const SearchWord* last = batch.last();
  // The letters that differ from key to key: the last word's, where the
  // base leaves them undecided.
  const uint32_t vary = last ? last->letterMask & ~decidedEntries(base) : 0;
  // Consecutive batches share most of their base: a word's score is kept
  // until one of its letters changes.
  const uint32_t changed = differingEntries(base, lastBase_);
  lastBase_ = base;
  double fixed = 0;
  varying_.clear();
  Kept* const kept = kept_.data();
  const size_t words = kept_.size();
  if (pool_.size() == poolSize_) {
    // The words that keep their scores from the last batch may sink this
    // one before the others are scored.
    for (size_t j = 0; j < chunks_; ++j) {
      const uint64_t hit = groupsOf(vary | changed, j);
      for (uint64_t drop = hit & scored_[j]; drop; drop &= drop - 1) {
        const size_t g = j * kChunkGroups + static_cast<size_t>(std::countr_zero(drop));
        Kept& k = kept[firstOf_[g]];
        keptSum_ -= static_cast<double>(sizeOf_[g]) * k.score;
        k.score = kUnknown;
      }
      scored_[j] &= ~hit;
    }
    if (fallsShort(keptSum_, pool_.front().rough)) {
      order_ += batch.size();
      return;
    }
  }
  for (size_t w = 0; w < words; ++w) {
    Kept& k = kept[w];
    if (k.mask & vary) {
      varying_.push_back(w);
      k.score = kUnknown;
      continue;
    }
    if (k.first != w) {
      k.score = kept[k.first].score;  // scored just now
    } else if ((k.mask & changed) || std::isnan(k.score)) {
      k.score = wordScore(w, base);
    }
    fixed += k.score;
  }
  keptSum_ = fixed;
  for (size_t j = 0; j < chunks_; ++j) scored_[j] = ~groupsOf(vary, j);
  if (!last) {
    offer(fixed, order_++, base);
    return;
  }
  const std::span<const uint32_t> chosen = batch.chosen();
  // A word made only of the last word's letters is decoded by the
  // candidate alone: its score is looked up by the candidate.
  std::vector<float>* byCandidate[4] = {};
  size_t direct = 0;
  for (size_t w : varying_) {
    Word& word = words_[w];
    if (direct == 4 || (kept[w].mask & ~last->letterMask) != 0) continue;
    byCandidate[direct++] = memoOf(word, last);
  }
  const bool allDirect = direct == varying_.size();
  // A key joins the pool only if it beats the worst there; a later key
  // never wins a tie, so its rough score must be higher.
  auto threshold = [&] {
    return pool_.size() == poolSize_ ? pool_.front().rough
                                     : -std::numeric_limits<double>::infinity();
  };
  double bar = threshold();
  const uint64_t firstOrder = order_;
  order_ += chosen.size();
  const float* first = direct > 0 ? byCandidate[0]->data() : nullptr;
  const size_t n = chosen.size();
  for (size_t i = 0; i < n; ++i) {
    // Most keys end here, on scores looked up by candidate; an unknown
    // score is NaN, which compares false.
    if (allDirect && direct == 1) {
      while (i < n && fixed + first[chosen[i]] <= bar) ++i;
      if (i == n) break;
    } else if (allDirect) {
      double rough = fixed;
      for (size_t d = 0; d < direct; ++d) rough += (*byCandidate[d])[chosen[i]];
      if (rough <= bar) continue;
    }
    const uint32_t c = chosen[i];
    if (!allDirect && direct > 0 && sinks(fixed, byCandidate, direct, c, bar)) continue;
    const Key key = batch.key(i);
    double rough = fixed;
    size_t d = 0;
    for (size_t w : varying_) {
      if (d < direct && (kept[w].mask & ~last->letterMask) == 0) {
        float& s = (*byCandidate[d++])[c];
        if (std::isnan(s)) s = wordScore(w, key.getKey());
        rough += s;
      } else {
        // A word of the same text scores the same under the same key.
        const size_t g = words_[w].group;
        if (keyStamps_[g] != firstOrder + i) {
          keyScores_[g] = wordScore(w, key.getKey());
          keyStamps_[g] = firstOrder + i;
        }
        rough += keyScores_[g];
      }
    }
    offer(rough, firstOrder + i, key.getKey());
    bar = threshold();
  }
}

const TextScorer::Filled& Ranker::fullScore(const Entry& entry) const {
  auto it = full_.find(entry.order);
  if (it == full_.end()) it = full_.emplace(entry.order, scorer_.fillAll(entry.key)).first;
  return it->second;
}

std::vector<RankedDecoding> Ranker::best(size_t count) const {
  std::vector<std::pair<const Entry*, const TextScorer::Filled*>> scored;
  scored.reserve(pool_.size());
  for (const Entry& e : pool_) scored.emplace_back(&e, nullptr);
  // The first kPoolSize by rough score, as a pool of kPoolSize would hold
  // them, before the rest.
  auto roughFirst = [](const auto& a, const auto& b) {
    return better(a.first->rough, a.first->order, b.first->rough, b.first->order);
  };
  const size_t tier = std::min(kPoolSize, scored.size());
  if (tier < scored.size()) {
    std::nth_element(scored.begin(), scored.begin() + tier, scored.end(), roughFirst);
  }
  for (auto& s : scored) s.second = &fullScore(*s.first);
  auto fullFirst = [](const auto& a, const auto& b) {
    if (a.second->score != b.second->score) return a.second->score > b.second->score;
    return a.first->order < b.first->order;
  };
  std::sort(scored.begin(), scored.begin() + tier, fullFirst);
  std::sort(scored.begin() + tier, scored.end(), fullFirst);
  std::vector<RankedDecoding> out;
  std::set<std::string> seen;
  for (const auto& [entry, filled] : scored) {
    if (out.size() == count) break;
    RankedDecoding d;
    d.text = solutionText(upper_, filled->key);
    if (!seen.insert(d.text).second) continue;
    d.key = keyText(filled->key);
    d.score = filled->score;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace qb
