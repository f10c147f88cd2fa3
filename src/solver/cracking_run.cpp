#include "solver/cracking_run.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "solver/best_keys.h"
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

}  // namespace

void CrackListener::bestSolutions(std::string_view lines, size_t textLength) {
  // A text counts only with its line end: for "ABC\nDEF\n" and textLength 3, at takes 0 and 4, and
  // stops at 8.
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
  // The cast drops the fraction: 1 undecided of 8 gives 100 - 12.5 = 87.5, so 87.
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

  BestKeys best(upper, settings.bestKeysMemory);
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
  // Stopped before the report, so neither writing the texts nor a second search counts in the time
  // given to finished().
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
    // Both tests are needed: the search's result tells whether it ran to a find, stopped() whether
    // the writing was broken off.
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
