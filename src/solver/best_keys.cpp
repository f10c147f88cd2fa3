// The best keys of a cracking run: scored, kept while they fit, and
// written as blocks of lines (see best_keys.h).
#include "solver/best_keys.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "solver/search_word.h"

namespace qb {

void BestKeys::take(const KeyBatch& batch) {
  count_ += batch.size();
  const int score = scoreOf(batch);
  if (score < best_) return;
  if (score > best_) {
    best_ = score;
    overflowed_ = false;
    stored_.clear();
  }
  if (overflowed_ || stored_.keys() >= keyLimit_) return;
  stored_.add(batch);
  if (stored_.memoryUse() > memoryLimit_) {
    overflowed_ = true;
    stored_.clear();
  }
}

KeyScorer::KeyScorer(std::string_view upper) : textLength_(upper.size()) {
  for (char c : upper) {
    if (c >= 'A' && c <= 'Z') ++letterCounts_[static_cast<size_t>(c - 'A')];
  }
}

int KeyScorer::scoreOf(const KeyBatch& batch) const {
  const uint32_t decided = batch.decidedLetters();
  if (decided == lastDecided_ && lastScore_ >= 0) return lastScore_;
  lastDecided_ = decided;
  uint64_t unresolved = 0;
  for (int c = 0; c < 26; ++c) {
    if (!(decided & (1u << c))) unresolved += letterCounts_[static_cast<size_t>(c)];
  }
  lastScore_ = solutionScore(unresolved, textLength_);
  return lastScore_;
}

BestLines::BestLines(std::string_view upper, CrackListener& listener,
                     const std::atomic<bool>* cancel)
    : upper_(upper), listener_(listener), cancel_(cancel) {
  for (size_t i = 0; i < upper.size(); ++i) {
    const char c = upper[i];
    if (c >= 'A' && c <= 'Z') places_[static_cast<size_t>(c - 'A')].push_back(i);
  }
  // A text starts only below kBlock, so this always has room for it.
  block_.resize(kBlock + upper.size() + 1 + kChunk);
  // The text of a key that decides nothing.
  text_.assign(upper.begin(), upper.end());
  text_.resize(upper.size() + kChunk);
  for (const auto& at : places_) {
    for (size_t i : at) text_[i] = '*';
  }
}

bool BestLines::add(const KeyBatch& batch) {
  // The batch's text: the previous one, where the base's letters changed
  // (the last word's letters included, as every key sets them anew).
  const Key::Table& base = batch.base();
  for (size_t c = 0; c < kLetters; ++c) {
    if (base[c] == shown_[c]) continue;
    shown_[c] = base[c];
    const char letter = isDecided(base[c]) ? base[c] : '*';
    for (size_t at : places_[c]) text_[at] = letter;
  }
  if (!batch.last()) return addText();
  // Where each letter of the last word stands in the text (the same last
  // word, most of the time).
  const SearchWord& last = *batch.last();
  if (&last != patched_) {
    patched_ = &last;
    patches_.clear();
    for (size_t k = 0; k < last.letters.size(); ++k) {
      for (size_t at : places_[last.letters[k]]) patches_.push_back({at, k});
    }
  }
  // The keys' lines a run at a time, as many as the block has room for:
  // the batch's text in each, then each patch across them all.
  const CandidateSet& set = *last.set;
  const size_t d = static_cast<size_t>(set.distinct);
  const std::span<const uint32_t> chosen = batch.chosen();
  const size_t line = upper_.size() + 1;
  for (size_t i = 0; i < chosen.size();) {
    const size_t lines = std::min(chosen.size() - i, (block_.size() - kChunk - used_) / line);
    char* const out = block_.data() + used_;
    for (size_t j = 0; j < lines; ++j) putText(out + j * line);
    for (const auto& [place, k] : patches_) {
      const uint8_t* plain = set.plain.data() + k;
      for (size_t j = 0; j < lines; ++j) {
        out[j * line + place] =
            static_cast<char>('A' + plain[static_cast<size_t>(chosen[i + j]) * d]);
      }
    }
    used_ += lines * line;
    i += lines;
    if (used_ >= kBlock && !handOn()) return false;
  }
  return true;
}

void BestLines::putText(char* out) const {
  // Whole chunks of the text: most texts are short, and a copy of a known
  // size needs no call. The block and the text have room for the excess,
  // which the next line overwrites.
  for (size_t at = 0; at < upper_.size(); at += kChunk) {
    std::memcpy(out + at, text_.data() + at, kChunk);
  }
  out[upper_.size()] = '\n';
}

bool BestLines::addText() {
  putText(block_.data() + used_);
  used_ += upper_.size() + 1;
  return used_ < kBlock || handOn();
}

bool BestLines::handOn() {
  if (cancel_ && cancel_->load(std::memory_order_relaxed)) return false;
  listener_.bestSolutions(std::string_view(block_.data(), used_), upper_.size());
  used_ = 0;
  return true;
}

}  // namespace qb
