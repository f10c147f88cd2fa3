#include "words/word.h"

#include <algorithm>
#include <array>
#include <optional>

namespace qb {

std::shared_ptr<const CandidateCache::List>* CandidateCache::find(const std::string& pattern,
                                                                  int apostropheCase) {
  // For a new key, operator[] inserts a null pointer, which tells the caller that the search is
  // still to be done. Map elements stay in place, so the address remains valid when other keys are
  // added.
  return &lists_[{pattern, apostropheCase}];
}

Word::Word(std::string_view text, const WordTable& wordList, const WordTable& contractionsList,
           CandidateCache* cache)
    : word_(text), wordList_(wordList), contractionsList_(contractionsList) {
  contraction_ = hasContraction();
  pattern_ = findPattern(word_);
  if (cache == nullptr) {
    possibleWords_ = findPossibleWords();
    return;
  }
  std::shared_ptr<const CandidateCache::List>* cached = cache->find(pattern_, apostropheCase());
  // A search without matches still stores a non-null pointer to an empty list, so it is not
  // repeated.
  if (!*cached) *cached = findPossibleWords();
  possibleWords_ = *cached;
}

Word::Word(std::string_view text, std::shared_ptr<const CandidateCache::List> candidates,
           const WordTable& wordList, const WordTable& contractionsList)
    : word_(text),
      possibleWords_(std::move(candidates)),
      pattern_(findPattern(word_)),
      wordList_(wordList),
      contractionsList_(contractionsList) {}

int Word::apostropheCase() const {
  if (!contraction_) return 0;
  // Compares the first apostrophe's index with the stripped length: "AB'C" becomes "ABC" with pos_
  // 2, and 2 + 1 == 3 gives case 2.
  const size_t pos = static_cast<size_t>(pos_);
  if (pos == word_.size()) return 1;
  if (pos + 1 == word_.size()) return 2;
  return 3;
}

std::string Word::toString() const {
  std::string text = "Word: " + word_ + ", Possibilities: ";
  for (std::string_view candidate : *possibleWords_) {
    text += candidate;
    text += ' ';
  }
  return text;
}

bool Word::hasContraction() {
  const size_t first = word_.find('\'');
  if (first == std::string::npos) return false;
  pos_ = static_cast<int>(first);
  // Erasing moves only characters after the first apostrophe, so pos_ still marks where it stood.
  std::erase(word_, '\'');
  return true;
}

std::string Word::findPattern(std::string_view text) {
  std::array<int, 26> number{};
  int next = 1;
  std::string pattern;
  // A letter takes at most three characters: two digits and a blank.
  pattern.reserve(text.size() * 3);
  for (char c : text) {
    if (c < 'A' || c > 'Z') {
      pattern.push_back(c);
      continue;
    }
    int& n = number[static_cast<size_t>(c - 'A')];
    if (n == 0) n = next++;
    pattern += std::to_string(n);
    pattern.push_back(' ');
  }
  return pattern;
}

std::shared_ptr<const CandidateCache::List> Word::findPossibleWords() const {
  const size_t n = word_.size();
  const WordList* dictionary = wordList_.list(n);
  const WordList* contractions = contractionsList_.list(n);
  auto found = std::make_shared<CandidateCache::List>();
  switch (apostropheCase()) {
    case 0:
      addMatches(dictionary, false, found.get());
      break;
    case 1:
      addMatches(dictionary, true, found.get());
      break;
    case 2:
      addMatches(dictionary, true, found.get());
      addMatches(contractions, false, found.get());
      break;
    default:
      addMatches(contractions, false, found.get());
      break;
  }
  return found;
}

void Word::addMatches(const WordList* list, bool needFinalS, CandidateCache::List* out) const {
  if (list == nullptr) return;
  auto endsInS = [](std::string_view entry) { return !entry.empty() && entry.back() == 'S'; };
  if (isLetters(word_)) {
    // Only entries made of A-Z can share the pattern of a word made of A-Z,
    // so the list's index finds all of them, in list order.
    for (uint32_t i : list->withPatternOf(word_)) {
      const std::string& entry = (*list)[i];
      // Stores a view of the entry, not a copy; appending to the list later could leave it
      // dangling.
      if (!needFinalS || endsInS(entry)) out->push_back(entry);
    }
    return;
  }
  // The index holds no entries with other characters, so here the whole list is scanned. The test
  // for S comes first, as it is cheaper than building a pattern.
  for (const std::string& entry : list->entries()) {
    if (needFinalS && !endsInS(entry)) continue;
    if (findPattern(entry) == pattern_) out->push_back(entry);
  }
}

}  // namespace qb
