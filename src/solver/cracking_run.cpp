#include "solver/cracking_run.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "solver/search_word.h"
#include "timing/watch.h"
#include "words/word.h"

namespace qb {

namespace {

bool isDelimiter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The word texts of the tokens: each token's letters A-Z and apostrophes.
std::vector<std::string> wordTexts(std::string_view upper) {
  std::vector<std::string> texts;
  size_t i = 0;
  while (i < upper.size()) {
    if (isDelimiter(upper[i])) {
      ++i;
      continue;
    }
    std::string text;
    for (; i < upper.size() && !isDelimiter(upper[i]); ++i) {
      const char c = upper[i];
      if ((c >= 'A' && c <= 'Z') || c == '\'') text.push_back(c);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// Scores keys as the search finds them and keeps what the report needs: the
// count, the best score, and the batches that reach it (while they fit).
class BestKeys : public KeySink {
 public:
  BestKeys(const std::array<uint64_t, 26>& letterCounts, size_t textLength, size_t memoryLimit)
      : letterCounts_(letterCounts), textLength_(textLength), memoryLimit_(memoryLimit) {}

  void take(const KeyBatch& batch) override {
    count_ += batch.size();
    const int score = scoreOf(batch);
    if (score < best_) return;
    if (score > best_) {
      best_ = score;
      overflowed_ = false;
      stored_.clear();
    }
    if (overflowed_) return;
    stored_.add(batch);
    if (stored_.memoryUse() > memoryLimit_) {
      overflowed_ = true;
      stored_.clear();
    }
  }

  int scoreOf(const KeyBatch& batch) const {
    const uint32_t decided = batch.decidedLetters();
    uint64_t unresolved = 0;
    for (int c = 0; c < 26; ++c) {
      if (!(decided & (1u << c))) unresolved += letterCounts_[static_cast<size_t>(c)];
    }
    return solutionScore(unresolved, textLength_);
  }

  uint64_t count() const { return count_; }
  int best() const { return best_; }
  bool overflowed() const { return overflowed_; }

  // Hands the stored best batches to fn, in order; false if fn asked to
  // stop.
  template <typename Fn>
  bool forEachBest(Fn&& fn) const {
    return stored_.forEach(fn);
  }

 private:
  const std::array<uint64_t, 26>& letterCounts_;
  const size_t textLength_;
  const size_t memoryLimit_;
  uint64_t count_ = 0;
  int best_ = -1;
  bool overflowed_ = false;
  KeyBatchList stored_;
};

// For the second search, when the best keys did not fit in memory: hands
// each batch of the best score to fn as it comes.
template <typename Fn>
class BestAgain : public KeySink {
 public:
  BestAgain(const BestKeys& scorer, Fn fn) : scorer_(scorer), fn_(std::move(fn)) {}
  void take(const KeyBatch& batch) override {
    if (stopped_ || scorer_.scoreOf(batch) != scorer_.best()) return;
    stopped_ = !fn_(batch);
  }
  bool stopped() const { return stopped_; }

 private:
  const BestKeys& scorer_;
  Fn fn_;
  bool stopped_ = false;
};

bool cancelled(const std::atomic<bool>* cancel) {
  return cancel && cancel->load(std::memory_order_relaxed);
}

// Writes the texts of best keys into blocks of lines for the listener. A
// batch's keys differ only in the letters of its last word, so its text is
// made once and each key's text is a copy with those letters put in.
class BestLines {
 public:
  BestLines(std::string_view upper, CrackListener& listener, const std::atomic<bool>* cancel)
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

  // Adds the texts of the batch's keys; false when the run was stopped.
  bool add(const KeyBatch& batch) {
    // The batch's text: the previous one, where the base's letters changed
    // (the last word's letters included, as every key sets them anew).
    const Key::Table& base = batch.base();
    for (size_t c = 0; c < kLetters; ++c) {
      if (base[c] == shown_[c]) continue;
      shown_[c] = base[c];
      const char letter = isDecided(base[c]) ? base[c] : '*';
      for (size_t at : places_[c]) text_[at] = letter;
    }
    if (!batch.last()) return addText(nullptr);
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
    const CandidateSet& set = *last.set;
    const size_t d = static_cast<size_t>(set.distinct);
    for (uint32_t c : batch.chosen()) {
      if (!addText(set.plain.data() + static_cast<size_t>(c) * d)) return false;
    }
    return true;
  }
  // Hands on what is left; false when the run was stopped.
  bool finish() { return used_ == 0 || handOn(); }

 private:
  // Room for the block: big writes, a check of the stop flag now and then.
  static constexpr size_t kBlock = size_t{64} << 10;
  static constexpr size_t kChunk = 16;

  // The batch's text, with the last word's letters from `plain` (their
  // plain letters in the word's order) when it has one.
  bool addText(const uint8_t* plain) {
    char* out = block_.data() + used_;
    // Whole chunks of the text: most texts are short, and a copy of a known
    // size needs no call. The block and the text have room for the excess.
    for (size_t at = 0; at < upper_.size(); at += kChunk) {
      std::memcpy(out + at, text_.data() + at, kChunk);
    }
    out[upper_.size()] = '\n';
    if (plain) {
      for (const auto& [place, k] : patches_) out[place] = static_cast<char>('A' + plain[k]);
    }
    used_ += upper_.size() + 1;
    return used_ < kBlock || handOn();
  }
  bool handOn() {
    if (cancelled(cancel_)) return false;
    listener_.bestSolutions(std::string_view(block_.data(), used_), upper_.size());
    used_ = 0;
    return true;
  }

  const std::string_view upper_;
  CrackListener& listener_;
  const std::atomic<bool>* cancel_;
  std::array<std::vector<size_t>, 26> places_;
  const SearchWord* patched_ = nullptr;             // the last word of patches_
  std::vector<std::pair<size_t, size_t>> patches_;  // place in the text, letter of the last word
  Key::Table shown_{};                              // the key text_ shows
  std::vector<char> text_;  // the batch's text, and room for a chunk past it
  std::vector<char> block_;
  size_t used_ = 0;  // of block_
};

}  // namespace

void CrackListener::bestSolutions(std::string_view lines, size_t textLength) {
  for (size_t at = 0; at + textLength < lines.size(); at += textLength + 1) {
    bestSolution(lines.substr(at, textLength));
  }
}

std::string solutionText(std::string_view upperText, const Key::Table& key) {
  std::string text(upperText);
  for (char& c : text) {
    if (c < 'A' || c > 'Z') continue;
    const char plain = key[static_cast<size_t>(c - 'A')];
    c = isDecided(plain) ? plain : '*';
  }
  return text;
}

int solutionScore(uint64_t unresolved, size_t textLength) {
  const double quotient = static_cast<double>(unresolved) / static_cast<double>(textLength);
  const double product = quotient * 100.0;
  return static_cast<int>(100.0 - product);
}

std::unique_ptr<CipherWords> parseCryptogram(std::string_view text, const WordTable& dictionary,
                                             const WordTable& contractionWords) {
  return parseUpperText(upperCase(text), dictionary, contractionWords);
}

std::unique_ptr<CipherWords> parseUpperText(std::string upper, const WordTable& dictionary,
                                            const WordTable& contractionWords) {
  auto parsed = std::make_unique<CipherWords>();
  parsed->upper = std::move(upper);
  const std::vector<std::string> texts = wordTexts(parsed->upper);
  std::vector<Word>& words = parsed->words;
  words.reserve(texts.size());
  for (const std::string& t : texts) {
    words.emplace_back(t, dictionary, contractionWords, &parsed->cache);
  }
  // Fewest candidates first; a stable sort keeps equal counts in input order.
  std::vector<const Word*>& order = parsed->order;
  order.reserve(words.size());
  for (const Word& w : words) order.push_back(&w);
  std::stable_sort(order.begin(), order.end(), [](const Word* a, const Word* b) {
    return a->getNumPossibleWords() < b->getNumPossibleWords();
  });
  return parsed;
}

CrackOutcome crackCryptogram(std::string_view text, const WordTable& dictionary,
                             const WordTable& contractionWords, const CrackSettings& settings,
                             CrackListener& listener) {
  listener.phaseStarted(Phase::kParsing);
  std::string upperText = upperCase(text);
  Watch watch;
  watch.start();
  const std::unique_ptr<CipherWords> parsed =
      parseUpperText(std::move(upperText), dictionary, contractionWords);
  const std::string& upper = parsed->upper;
  const std::vector<const Word*>& order = parsed->order;
  listener.phaseCompleted(Phase::kParsing);
  listener.phaseStarted(Phase::kCracking);

  std::array<uint64_t, 26> letterCounts{};
  for (char c : upper) {
    if (c >= 'A' && c <= 'Z') ++letterCounts[static_cast<size_t>(c - 'A')];
  }
  BestKeys best(letterCounts, upper.size(), settings.bestKeysMemory);
  // A text without any word has nothing to search; it ends as a search
  // without a key does.
  std::unique_ptr<Decryption> decryption;
  SearchResult result = SearchResult::kNone;
  SearchControl control;
  control.cancel = settings.cancel;
  control.helperThread = settings.helperThread;
  control.progress = [&listener](const SearchProgress& p) { listener.searchProgress(p); };
  if (!order.empty()) {
    decryption = std::make_unique<Decryption>(order, settings.percentCanSkip, settings.known);
    result = decryption->decrypt(best, control);
  }
  watch.stop();
  if (result == SearchResult::kCancelled) {
    listener.interrupted();
    return CrackOutcome::kInterrupted;
  }
  listener.phaseCompleted(Phase::kCracking);
  listener.phaseStarted(Phase::kSorting);
  listener.phaseCompleted(Phase::kSorting);
  if (result == SearchResult::kNone) {
    listener.noSolution();
    return CrackOutcome::kNoSolution;
  }

  listener.solutionCount(best.count());
  BestLines lines(upper, listener, settings.cancel);
  auto show = [&lines](const KeyBatch& batch) { return lines.add(batch); };
  bool complete;
  if (!best.overflowed()) {
    complete = best.forEachBest(show);
  } else {
    BestAgain again(best, show);
    complete = decryption->decrypt(again, control) == SearchResult::kFound && !again.stopped();
  }
  complete = complete && lines.finish();
  if (!complete) {
    listener.interrupted();
    return CrackOutcome::kInterrupted;
  }
  listener.finished(watch.getTime());
  return CrackOutcome::kSolved;
}

}  // namespace qb
