#include "ranking/ranked_words.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "words/attribution.h"
#include "words/characters.h"

namespace qb {

namespace {

struct Part {
  std::string text;  // letters and apostrophes
  bool attribution = false;
  bool initial = false;  // one letter, then a full stop, in the attribution
};

// The words of an upper text as the ranking reads them.
std::vector<Part> partsOf(std::string_view upper) {
  const size_t from = attributionStart(upper);
  std::vector<Part> parts;
  Part part;
  auto finish = [&](size_t at) {
    const bool letters = std::any_of(part.text.begin(), part.text.end(), isUpperLetter);
    if (letters) {
      part.attribution = from != std::string_view::npos && at >= from;
      part.initial =
          part.attribution && part.text.size() == 1 && at < upper.size() && upper[at] == '.';
      parts.push_back(std::move(part));
    }
    part = Part{};
  };
  for (size_t i = 0; i < upper.size(); ++i) {
    const char c = upper[i];
    if (isUpperLetter(c) || c == '\'') {
      part.text.push_back(c);
    } else {
      finish(i);
    }
  }
  finish(upper.size());
  return parts;
}

// The entries of `table` with the letter pattern of `letters`, in order.
void addPattern(const WordTable& table, const std::string& letters, CandidateCache::List* out) {
  const WordList* list = table.list(letters.size());
  if (list == nullptr) return;
  for (uint32_t i : list->withPatternOf(letters)) out->push_back((*list)[i]);
}

// Candidate lists the cache keeps apart from the dictionary's own.
constexpr int kWordOrName = 100;

}  // namespace

RankedWords parseRankedCryptogram(std::string_view text, const WordTables& tables,
                                  const Lazy<NameList>& names) {
  RankedWords ranked;
  ranked.words = std::make_unique<CipherWords>();
  CipherWords& parsed = *ranked.words;
  parsed.upper = upperCase(text);
  const std::vector<Part> parts = partsOf(parsed.upper);
  std::vector<Word>& words = parsed.words;
  words.reserve(parts.size());
  auto withCandidates = [&](const std::string& letters, int which) {
    std::shared_ptr<const CandidateCache::List>* cached =
        parsed.cache.find(Word::findPattern(letters), which);
    if (!*cached) {
      auto list = std::make_shared<CandidateCache::List>();
      addPattern(tables.words, letters, list.get());
      addPattern(names.get().table(), letters, list.get());
      *cached = std::move(list);
    }
    words.emplace_back(letters, *cached, tables.words, tables.contractionWords);
  };
  std::vector<bool> attribution;
  bool any = false;
  for (const Part& part : parts) {
    if (part.initial) continue;
    attribution.push_back(part.attribution);
    any = any || part.attribution;
    std::string letters = part.text;
    std::erase(letters, '\'');
    if (part.attribution) {
      withCandidates(letters, kWordOrName);
      continue;
    }
    words.emplace_back(part.text, tables.words, tables.contractionWords, &parsed.cache);
  }
  std::vector<const Word*>& order = parsed.order;
  order.reserve(words.size());
  for (const Word& w : words) order.push_back(&w);
  std::stable_sort(order.begin(), order.end(), [](const Word* a, const Word* b) {
    return a->getNumPossibleWords() < b->getNumPossibleWords();
  });
  if (any) {
    for (const Word* w : order) {
      if (!attribution[static_cast<size_t>(w - words.data())]) ranked.quotation.push_back(w);
    }
  }
  return ranked;
}

}  // namespace qb
