#include "rank/ranker.h"

#include <algorithm>
#include <set>

namespace qb {

namespace {

// How many keys are scored in full for each decoding asked for: the rough
// score misjudges some texts that their context or a fill would lift.
constexpr size_t kPoolPerDecoding = 16;
constexpr size_t kPoolMinimum = 64;

}  // namespace

Ranker::Ranker(const LanguageModel& model, std::string_view upperText, size_t top)
    : upper_(upperText),
      top_(top),
      poolSize_(std::max(kPoolMinimum, top * kPoolPerDecoding)),
      scorer_(model, upperText) {}

double Ranker::roughScore(const Key::Table& key) {
  double total = 0;
  for (const TextScorer::Token& token : scorer_.tokens()) {
    TextScorer::decode(token, key, &scratch_);
    total += scorer_.word(scratch_).alone;
  }
  return total;
}

void Ranker::offer(double rough, const Key::Table& key) {
  const uint64_t order = order_++;
  // Worse first: a lower rough score, or the same one from a later key.
  auto better = [](const Entry& a, const Entry& b) {
    return a.rough > b.rough || (a.rough == b.rough && a.order < b.order);
  };
  Entry entry{rough, order, key};
  if (pool_.size() == poolSize_) {
    if (!better(entry, pool_.front())) return;
    std::pop_heap(pool_.begin(), pool_.end(), better);
    full_.erase(pool_.back().order);
    pool_.pop_back();
  }
  pool_.push_back(entry);
  std::push_heap(pool_.begin(), pool_.end(), better);
}

void Ranker::take(const KeyBatch& batch) {
  for (size_t i = 0; i < batch.size(); ++i) {
    const Key key = batch.key(i);
    offer(roughScore(key.getKey()), key.getKey());
  }
}

const TextScorer::Filled& Ranker::fullScore(const Entry& entry) const {
  auto it = full_.find(entry.order);
  if (it == full_.end()) it = full_.emplace(entry.order, scorer_.fill(entry.key)).first;
  return it->second;
}

std::vector<RankedDecoding> Ranker::best() const {
  std::vector<const Entry*> entries;
  entries.reserve(pool_.size());
  for (const Entry& e : pool_) entries.push_back(&e);
  std::vector<std::pair<const Entry*, const TextScorer::Filled*>> scored;
  for (const Entry* e : entries) scored.emplace_back(e, &fullScore(*e));
  std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    if (a.second->score != b.second->score) return a.second->score > b.second->score;
    return a.first->order < b.first->order;
  });
  std::vector<RankedDecoding> out;
  std::set<std::string> seen;
  for (const auto& [entry, filled] : scored) {
    if (out.size() == top_) break;
    RankedDecoding d;
    d.text = std::string(upper_);
    for (char& c : d.text) {
      if (c < 'A' || c > 'Z') continue;
      const char plain = filled->key[static_cast<size_t>(c - 'A')];
      c = isDecided(plain) ? plain : '*';
    }
    if (!seen.insert(d.text).second) continue;
    d.key.resize(26);
    for (size_t c = 0; c < 26; ++c) d.key[c] = isDecided(filled->key[c]) ? filled->key[c] : '*';
    d.score = filled->score;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace qb
