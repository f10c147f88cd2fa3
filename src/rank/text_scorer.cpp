#include "rank/text_scorer.h"

#include <bit>

namespace qb {

namespace {

bool isDelimiter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

using WordId = LanguageModel::WordId;

}  // namespace

TextScorer::TextScorer(const LanguageModel& model, std::string_view upperText) : model_(model) {
  size_t i = 0;
  while (i < upperText.size()) {
    if (isDelimiter(upperText[i])) {
      ++i;
      continue;
    }
    Token token{{}, 0, false};
    bool sentenceMark = false;
    for (; i < upperText.size() && !isDelimiter(upperText[i]); ++i) {
      const char c = upperText[i];
      if (isLetter(c) || c == '\'') {
        token.cipher.push_back(c);
        sentenceMark = false;
        if (isLetter(c)) token.letters |= 1u << (c - 'A');
      } else if (c == '.' || c == '!' || c == '?') {
        sentenceMark = true;
      }
    }
    if (token.letters == 0) {
      // Nothing to score, but it may still end the sentence.
      if (sentenceMark && !tokens_.empty()) tokens_.back().endsSentence = true;
      continue;
    }
    token.endsSentence = sentenceMark;
    letters_ |= token.letters;
    tokens_.push_back(std::move(token));
  }
  if (!tokens_.empty()) tokens_.back().endsSentence = true;
}

void TextScorer::decode(const Token& token, const Key::Table& key, std::string* out) {
  out->assign(token.cipher);
  for (char& c : *out) {
    if (!isLetter(c)) continue;
    const char plain = key[static_cast<size_t>(c - 'A')];
    c = isDecided(plain) ? plain : '*';
  }
}

const TextScorer::WordInfo& TextScorer::word(std::string_view text) {
  auto it = words_.find(std::string(text));
  if (it != words_.end()) return it->second;
  // Quotation marks around a word are not part of it.
  std::string_view bare = text;
  while (!bare.empty() && bare.front() == '\'') bare.remove_prefix(1);
  while (!bare.empty() && bare.back() == '\'') bare.remove_suffix(1);
  WordInfo info{LanguageModel::kNoWord, 0};
  if (bare.find('*') == std::string_view::npos) {
    info.id = model_.wordId(text);
    if (info.id == LanguageModel::kNoWord && bare.size() != text.size()) {
      info.id = model_.wordId(bare);
    }
  }
  info.alone = info.id != LanguageModel::kNoWord
                   ? model_.wordScore(info.id, LanguageModel::kNoWord, LanguageModel::kNoWord)
                   : model_.spellingScore(bare);
  return words_.emplace(std::string(text), info).first->second;
}

double TextScorer::triple(WordId word, WordId previous, WordId beforePrevious) {
  // Without a previous word the one before it is dropped too, so such histories share one memo.
  if (previous == LanguageModel::kNoWord) beforePrevious = LanguageModel::kNoWord;
  auto bits = [](WordId id) {
    return static_cast<uint64_t>(static_cast<uint32_t>(id + 1)) & 0x1fffff;
  };
  // Three fields of 21 bits, each an id plus one: ids 4, 2 and 0 pack as 5, 3 and 1. Ids must stay
  // below 2097151, or two triples could share a memo.
  const uint64_t k = bits(word) << 42 | bits(previous) << 21 | bits(beforePrevious);
  auto it = triples_.find(k);
  if (it != triples_.end()) return it->second;
  const double s = model_.wordScore(word, previous, beforePrevious);
  triples_.emplace(k, s);
  return s;
}

double TextScorer::score(const Key::Table& key) {
  double total = 0;
  WordId previous = model_.sentenceStart(), beforePrevious = LanguageModel::kNoWord;
  for (const Token& token : tokens_) {
    decode(token, key, &scratch_);
    const WordInfo& info = word(scratch_);
    if (info.id == LanguageModel::kNoWord) {
      total += info.alone;
      previous = beforePrevious = LanguageModel::kNoWord;
    } else {
      total += triple(info.id, previous, beforePrevious);
      beforePrevious = previous;
      previous = info.id;
    }
    if (token.endsSentence) {
      total += triple(model_.sentenceEnd(), previous, beforePrevious);
      previous = model_.sentenceStart();
      beforePrevious = LanguageModel::kNoWord;
    }
  }
  return total;
}

bool TextScorer::makesKnownWord(const Key::Table& key, int c, char p) {
  Key::Table trial = key;
  trial[static_cast<size_t>(c)] = p;
  for (const Token& token : tokens_) {
    if (!(token.letters & (1u << c))) continue;
    decode(token, trial, &scratch_);
    if (scratch_.find('*') != std::string::npos) continue;
    if (word(scratch_).id != LanguageModel::kNoWord) return true;
  }
  return false;
}

TextScorer::Filled TextScorer::fill(const Key::Table& key) {
  Filled best{key, score(key)};
  for (;;) {
    uint32_t used = 0, undecided = 0;
    for (int c = 0; c < 26; ++c) {
      const char plain = best.key[static_cast<size_t>(c)];
      if (isDecided(plain)) {
        used |= 1u << (plain - 'A');
      } else if (letters_ & (1u << c)) {
        undecided |= 1u << c;
      }
    }
    if (undecided == 0) return best;
    Filled next = best;
    for (uint32_t u = undecided; u; u &= u - 1) {
      const int c = std::countr_zero(u);
      for (int p = 0; p < 26; ++p) {
        if (used & (1u << p)) continue;
        const char plain = static_cast<char>('A' + p);
        // A letter that makes no word known cannot beat the undecided
        // letter, which the letter model already counts as any letter.
        if (!makesKnownWord(best.key, c, plain)) continue;
        Key::Table trial = best.key;
        trial[static_cast<size_t>(c)] = plain;
        const double s = score(trial);
        if (s > next.score) next = {trial, s};
      }
    }
    if (next.key == best.key) return best;
    best = next;
  }
}

}  // namespace qb
