// The best keys of a cracking run: scored, kept while they fit, and
// written as blocks of lines (see best_keys.h).
#include "search/best_keys.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "search/search_word.h"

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

struct BestLines::Rows {
  const SearchWord* word;
  std::vector<std::pair<size_t, size_t>> patches;  // place in the text, letter of the word
  std::unique_ptr<char[]> bytes;                   // stride_ each; null when they do not fit
  std::vector<uint8_t> made;                       // whether a candidate's row is made

  const char* row(uint32_t candidate, size_t stride) {
    char* const out = bytes.get() + static_cast<size_t>(candidate) * stride;
    if (made[candidate]) return out;
    made[candidate] = 1;
    std::memset(out, 0, stride);
    const CandidateSet& set = *word->set;
    const uint8_t* plain = set.plain.data() + static_cast<size_t>(candidate) * set.distinct;
    for (const auto& [place, k] : patches) out[place] = static_cast<char>('A' + plain[k]);
    return out;
  }
};

namespace {

size_t wholeChunks(size_t bytes, size_t chunk) { return (bytes + chunk - 1) / chunk * chunk; }

}  // namespace

BestLines::BestLines(std::string_view upper, CrackListener& listener,
                     const std::atomic<bool>* cancel, size_t rowsMemory)
    : upper_(upper),
      listener_(listener),
      cancel_(cancel),
      stride_(wholeChunks(upper.size() + 1, kChunk)),
      rowsLimit_(rowsMemory) {
  for (size_t i = 0; i < upper.size(); ++i) {
    const char c = upper[i];
    if (c >= 'A' && c <= 'Z') places_[static_cast<size_t>(c - 'A')].push_back(i);
  }
  // A line starts only below kBlock, so this always has room for it.
  block_.resize(kBlock + stride_);
  // The text of a key that decides nothing.
  text_.assign(stride_, 0);
  std::copy(upper.begin(), upper.end(), text_.begin());
  for (const auto& at : places_) {
    for (size_t i : at) text_[i] = '*';
  }
  text_[upper.size()] = '\n';
}

BestLines::~BestLines() = default;

bool BestLines::add(const KeyBatch& batch) {
  // The batch's text: the previous one with the last word's letters blank,
  // and the base's letters written where they changed or are no longer
  // blank.
  const Key::Table& base = batch.base();
  const SearchWord* last = batch.last();
  uint32_t changed = differingEntries(base, shown_);
  const uint32_t blank = last ? last->letterMask : 0;
  if (blank != blank_) {
    for (uint32_t c = blank & ~blank_; c; c &= c - 1) {
      for (size_t at : places_[static_cast<size_t>(std::countr_zero(c))]) text_[at] = 0;
    }
    changed |= blank_;
    blank_ = blank;
  }
  for (changed &= ~blank_; changed; changed &= changed - 1) {
    const auto c = static_cast<size_t>(std::countr_zero(changed));
    shown_[c] = base[c];
    const char letter = isDecided(base[c]) ? base[c] : '*';
    for (size_t at : places_[c]) text_[at] = letter;
  }
  if (!last) return addLine(nullptr);
  Rows& rows = lastRows_ && lastRows_->word == last ? *lastRows_ : rowsOf(*last);
  if (!rows.bytes) return addPatched(batch, rows);
  for (uint32_t candidate : batch.chosen()) {
    if (!addLine(rows.row(candidate, stride_))) return false;
  }
  return true;
}

BestLines::Rows& BestLines::rowsOf(const SearchWord& last) {
  for (const auto& rows : rows_) {
    if (rows->word == &last) return *(lastRows_ = rows.get());
  }
  auto rows = std::make_unique<Rows>();
  rows->word = &last;
  for (size_t k = 0; k < last.letters.size(); ++k) {
    for (size_t at : places_[last.letters[k]]) rows->patches.push_back({at, k});
  }
  const size_t count = last.set->count;
  if (count <= (rowsLimit_ - rowsUsed_) / stride_) {
    rowsUsed_ += count * stride_;
    rows->bytes = std::make_unique_for_overwrite<char[]>(count * stride_);
    rows->made.assign(count, 0);
  }
  rows_.push_back(std::move(rows));
  return *(lastRows_ = rows_.back().get());
}

bool BestLines::addPatched(const KeyBatch& batch, const Rows& rows) {
  // A run of lines at a time, as many as the block has room for: the
  // batch's text in each, then each patch down the run, so that no line's
  // letters wait on one another.
  const CandidateSet& set = *batch.last()->set;
  const size_t d = static_cast<size_t>(set.distinct);
  const std::span<const uint32_t> chosen = batch.chosen();
  const size_t line = upper_.size() + 1;
  for (size_t i = 0; i < chosen.size();) {
    const size_t lines = std::min(chosen.size() - i, (kBlock - used_) / line + 1);
    char* const out = block_.data() + used_;
    for (size_t j = 0; j < lines; ++j) std::memcpy(out + j * line, text_.data(), stride_);
    for (const auto& [place, k] : rows.patches) {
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

bool BestLines::addLine(const char* row) {
  // Whole chunks: the block has room for the excess, which the next line
  // overwrites.
  char* const out = block_.data() + used_;
  if (row) {
    for (size_t at = 0; at < stride_; at += kChunk) {
      uint64_t text[2], letters[2];
      std::memcpy(text, text_.data() + at, kChunk);
      std::memcpy(letters, row + at, kChunk);
      text[0] |= letters[0];
      text[1] |= letters[1];
      std::memcpy(out + at, text, kChunk);
    }
  } else {
    std::memcpy(out, text_.data(), stride_);
  }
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
