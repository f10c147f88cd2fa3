#include "ranking/sentence_candidates.h"

#include <algorithm>
#include <bit>
#include <set>
#include <string>

#include "search/key.h"

namespace qb {

namespace {

// The cipher letters of the text whose every word decodes, by `table`, to
// one that is not a real word (TextScorer::WordInfo).
uint32_t lettersOfUnknownWords(TextScorer& scorer, const Key::Table& table) {
  uint32_t known = 0, unknown = 0;
  std::string word;
  const std::vector<TextScorer::Token>& tokens = scorer.tokens();
  for (size_t i = 0; i < tokens.size(); ++i) {
    decodeInto(tokens[i].cipher, table, &word);
    (scorer.tokenWord(i, word).real ? known : unknown) |= tokens[i].letters;
  }
  return unknown & ~known;
}

// The first decoding with one letter of unknown words given, in turn, each
// plain letter the key leaves free.
void addFills(const RankedDecoding& first, TextScorer& scorer, std::string_view upperText,
              std::vector<RankedDecoding>* out) {
  const Key::Table table = keyTableOf(first.key);
  uint32_t used = 0;
  for (char plain : table) {
    if (isDecided(plain)) used |= 1u << (plain - 'A');
  }
  const uint32_t letters = lettersOfUnknownWords(scorer, table);
  for (size_t c = 0; c < 26; ++c) {
    if (!(letters >> c & 1)) continue;
    for (size_t p = 0; p < 26; ++p) {
      if (used >> p & 1) continue;
      Key::Table variant = table;
      variant[c] = static_cast<char>('A' + p);
      out->push_back({solutionText(upperText, variant), keyText(variant), scorer.score(variant)});
    }
  }
}

size_t sharedBeginning(std::string_view a, std::string_view b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                             a.begin());
}

// charactersPast over anything `textOf` reads a text from.
template <typename Read, typename TextOf>
size_t charactersPastOf(std::string_view text, const Read& read, TextOf textOf) {
  size_t shared = 0;
  for (const auto& r : read) shared = std::max(shared, sharedBeginning(text, textOf(r)));
  return text.size() - shared;
}

}  // namespace

size_t charactersPast(std::string_view text, std::span<const std::string> read) {
  return charactersPastOf(text, read, [](const std::string& r) -> std::string_view { return r; });
}

bool hasUnknownWordLetters(const RankedDecoding& decoding, TextScorer& scorer) {
  return lettersOfUnknownWords(scorer, keyTableOf(decoding.key)) != 0;
}

std::vector<RankedDecoding> sentenceCandidates(std::vector<RankedDecoding> likeliest,
                                               TextScorer& scorer, std::string_view upperText,
                                               const CandidateWeights& weights) {
  std::vector<RankedDecoding> chosen;
  if (likeliest.empty()) return chosen;
  std::set<std::string> seen;
  double spent = 0;
  // What reading `text` costs past the beginnings of those chosen.
  const auto cost = [&chosen](std::string_view text) {
    return static_cast<double>(charactersPastOf(
        text, chosen, [](const RankedDecoding& c) -> std::string_view { return c.text; }));
  };
  const size_t first = std::min(weights.first, likeliest.size());
  for (size_t i = 0; i < first; ++i) {
    const double more = cost(likeliest[i].text);
    if (i > 0 && spent + more > weights.total) continue;
    spent += more;
    seen.insert(likeliest[i].text);
    chosen.push_back(likeliest[i]);
  }
  std::vector<RankedDecoding> variants;
  const Key::Table best = keyTableOf(likeliest[0].key);
  for (size_t i = first; i < likeliest.size(); ++i) {
    const uint32_t differing = differingEntries(best, keyTableOf(likeliest[i].key));
    if (static_cast<size_t>(std::popcount(differing)) <= weights.letters) {
      variants.push_back(std::move(likeliest[i]));
    }
  }
  if (weights.fills) addFills(likeliest[0], scorer, upperText, &variants);
  // Likeliest first; ties keep the ranker's order.
  std::stable_sort(
      variants.begin(), variants.end(),
      [](const RankedDecoding& a, const RankedDecoding& b) { return a.score > b.score; });
  const double budget = std::min({weights.budget * static_cast<double>(likeliest[0].text.size()),
                                  weights.most, weights.total - spent});
  double variantsSpent = 0;
  for (RankedDecoding& v : variants) {
    if (seen.count(v.text) > 0) continue;
    const double more = cost(v.text);
    if (variantsSpent + more > budget) continue;
    variantsSpent += more;
    seen.insert(v.text);
    chosen.push_back(std::move(v));
  }
  return chosen;
}

}  // namespace qb
