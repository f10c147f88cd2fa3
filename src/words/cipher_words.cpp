#include "words/cipher_words.h"

#include <algorithm>
#include <utility>

#include "words/word_lists.h"

namespace qb {

namespace {

// The word texts of the tokens: each token's letters A-Z and apostrophes.
std::vector<std::string> wordTexts(std::string_view upper) {
  std::vector<std::string> texts;
  size_t i = 0;
  while (i < upper.size()) {
    if (isBlank(upper[i])) {
      ++i;
      continue;
    }
    std::string text;
    for (; i < upper.size() && !isBlank(upper[i]); ++i) {
      const char c = upper[i];
      if ((c >= 'A' && c <= 'Z') || c == '\'') text.push_back(c);
    }
    // A token without letters, such as "42", still gives an empty text, so texts and tokens match
    // one for one.
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace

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
  // Pointers are taken only once words is complete, because growing the vector later could move
  // its elements and leave them dangling.
  for (const Word& w : words) order.push_back(&w);
  std::stable_sort(order.begin(), order.end(), [](const Word* a, const Word* b) {
    return a->getNumPossibleWords() < b->getNumPossibleWords();
  });
  return parsed;
}

}  // namespace qb
