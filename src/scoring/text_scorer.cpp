#include "scoring/text_scorer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "base/cpu_dispatch.h"
#include "search/decryption.h"
#include "words/attribution.h"
#include "words/characters.h"
#include "words/known_places.h"

namespace qb {

namespace {

using WordId = LanguageModel::WordId;

// The score of an initial left undecided: below that of any letter.
constexpr double kUndecidedInitial = -6;

// Whether the dictionary lists the word.
bool listed(const WordTable& dictionary, std::string_view word) {
  const WordList* list = dictionary.list(word.size());
  return list != nullptr && list->contains(word);
}

}  // namespace

TextScorer::TextScorer(const LanguageModel& model, const NameList& names,
                       std::string_view upperText, const WordTable* dictionary)
    : model_(model), dictionary_(dictionary), names_(names) {
  const size_t attribution = attributionStart(upperText);
  // Words end at any character other than a letter or an apostrophe: the
  // parts of GOOD-FOR-NOTHING are words of their own to the model.
  Token token{{}, 0, false};
  auto finish = [&](size_t at) {
    if (token.letters != 0) {
      letters_ |= token.letters;
      if (attribution != std::string_view::npos && at >= attribution) {
        // The quotation ends where the attribution begins.
        if (!tokens_.empty() && !tokens_.back().name) tokens_.back().endsSentence = true;
        token.name = true;
        token.initial = token.cipher.size() == 1 && at < upperText.size() && upperText[at] == '.';
      }
      tokens_.push_back(std::move(token));
    }
    token = Token{{}, 0, false};
  };
  for (size_t at = 0; at < upperText.size(); ++at) {
    const char c = upperText[at];
    if (isUpperLetter(c) || c == '\'') {
      token.cipher.push_back(c);
      if (isUpperLetter(c)) token.letters |= 1u << (c - 'A');
      continue;
    }
    finish(at);
    if ((c == '.' || c == '!' || c == '?' || c == ',' || c == ';' || c == ':') && !tokens_.empty())
      tokens_.back().endsSentence = true;
  }
  finish(upperText.size());
  if (!tokens_.empty()) tokens_.back().endsSentence = true;
  for (const Token& t : tokens_) {
    if (!t.name) quotationLetters_ |= t.letters;
  }
  // Each run of initials, the surname after it, and its place among the
  // given names before that (ROBERT M. HUTCHINS: M is the second).
  size_t first = tokens_.size();  // the attribution's first word
  for (size_t i = 0; i < tokens_.size(); ++i) {
    if (!tokens_[i].name) continue;
    if (first == tokens_.size()) first = i;
    if (!tokens_[i].initial || (i > 0 && tokens_[i - 1].initial)) continue;
    size_t end = i;
    while (end < tokens_.size() && tokens_[end].initial) ++end;
    if (end == tokens_.size()) continue;
    for (size_t j = i; j < end; ++j) {
      tokens_[j].surname = static_cast<int>(end);
      tokens_[j].place = static_cast<int>(j - first);
    }
  }
}

double TextScorer::initialScore(size_t i, const std::vector<const WordInfo*>& words) const {
  const WordInfo& info = *words[i];
  const Token& token = tokens_[i];
  if (info.initial == 0 || token.surname < 0) return info.alone;
  const std::vector<std::string>* people = words[static_cast<size_t>(token.surname)]->initials;
  if (people == nullptr) return info.alone;
  // The people's initials at this place, as counts, with the share of
  // names that begin with the letter as one more of them.
  double matching = 0, all = 0;
  for (const std::string& given : *people) {
    if (given.size() <= static_cast<size_t>(token.place)) continue;
    ++all;
    matching += given[static_cast<size_t>(token.place)] == info.initial;
  }
  return std::log10((matching + std::pow(10.0, info.alone)) / (all + 1));
}

const TextScorer::WordInfo& TextScorer::tokenWord(size_t i, std::string_view text) {
  const Token& token = tokens_[i];
  if (token.initial) return initialWord(text);
  if (token.name) return nameWord(text);
  return word(text);
}

const TextScorer::WordInfo& TextScorer::nameWord(std::string_view text) {
  auto it = knownNames_.find(text);
  if (it != knownNames_.end()) return it->second;
  WordInfo info = word(text);
  if (text.find('*') == std::string_view::npos) {
    std::string letters(text);
    std::erase(letters, '\'');
    const std::optional<double> weight = names_.weight(letters);
    if (info.id == LanguageModel::kNoWord && weight) {
      info.alone = std::max(info.alone, *weight);
      info.real = true;
    }
    info.initials = names_.initialsOf(letters);
  }
  return knownNames_.emplace(std::string(text), info).first->second;
}

const TextScorer::WordInfo& TextScorer::initialWord(std::string_view text) {
  auto it = knownNames_.find(text);
  if (it != knownNames_.end()) return it->second;
  // An undecided initial scores below every letter, so that filling gives
  // it the likeliest one left.
  WordInfo info{LanguageModel::kNoWord, kUndecidedInitial, false};
  if (text.size() == 1 && isLetter(text[0])) {
    info.alone = names_.initialScore(text[0] - 'A');
    info.real = true;
    info.initial = text[0];
  }
  return knownNames_.emplace(std::string(text), info).first->second;
}

const TextScorer::WordInfo& TextScorer::word(std::string_view text) {
  auto it = known_.find(text);
  if (it != known_.end()) return it->second;
  // Quotation marks around a word are not part of it.
  std::string_view bare = text;
  while (!bare.empty() && bare.front() == '\'') bare.remove_prefix(1);
  while (!bare.empty() && bare.back() == '\'') bare.remove_suffix(1);
  WordInfo info{LanguageModel::kNoWord, 0, true};
  if (bare.find('*') == std::string_view::npos) {
    info.id = model_.wordId(text);
    if (info.id == LanguageModel::kNoWord && bare.size() != text.size()) {
      info.id = model_.wordId(bare);
    }
  }
  if (info.id != LanguageModel::kNoWord) {
    info.alone = model_.wordScore(info.id, LanguageModel::kNoWord, LanguageModel::kNoWord);
  } else if (dictionary_ != nullptr && listed(*dictionary_, bare)) {
    info.alone = model_.listedWordScore();
  } else if (const std::optional<double> weight = bare.find('*') == std::string_view::npos &&
                                                          bare.find('\'') == std::string_view::npos
                                                      ? names_.weight(bare)
                                                      : std::nullopt) {
    info.alone = std::max(model_.spellingScore(bare),
                          std::min(*weight, model_.listedWordScore()) - kNamePenalty);
    // Not a word: the wider searches may still try another reading.
    info.real = false;
  } else {
    info.alone = model_.spellingScore(bare);
    info.real = false;
  }
  return known_.emplace(std::string(text), info).first->second;
}

double TextScorer::triple(WordId word, WordId previous, WordId beforePrevious) {
  if (previous == LanguageModel::kNoWord) beforePrevious = LanguageModel::kNoWord;
  auto bits = [](WordId id) {
    return static_cast<uint64_t>(static_cast<uint32_t>(id + 1)) & 0x1fffff;
  };
  const uint64_t k = bits(word) << 42 | bits(previous) << 21 | bits(beforePrevious);
  auto it = triples_.find(k);
  if (it != triples_.end()) return it->second;
  const double s = model_.wordScore(word, previous, beforePrevious);
  triples_.emplace(k, s);
  return s;
}

void TextScorer::wordsOf(const Key::Table& key, std::vector<const WordInfo*>* out) {
  out->resize(tokens_.size());
  for (size_t i = 0; i < tokens_.size(); ++i) {
    decodeInto(tokens_[i].cipher, key, &scratch_);
    (*out)[i] = &tokenWord(i, scratch_);
  }
}

double TextScorer::contribution(size_t i, const std::vector<const WordInfo*>& words) {
  // The history: up to two words back within the sentence, cut at a word
  // the model does not know.
  auto historyAt = [&](size_t back, WordId* id) {
    // Whether the history goes on past this place.
    if (i < back || tokens_[i - back].endsSentence) {
      *id = model_.sentenceStart();
      return false;
    }
    *id = words[i - back]->id;
    return *id != LanguageModel::kNoWord;
  };
  WordId previous = LanguageModel::kNoWord, beforePrevious = LanguageModel::kNoWord;
  if (historyAt(1, &previous)) historyAt(2, &beforePrevious);
  const WordInfo& info = *words[i];
  double sum;
  if (tokens_[i].initial) {
    sum = initialScore(i, words);
    previous = beforePrevious = LanguageModel::kNoWord;
  } else if (info.id == LanguageModel::kNoWord) {
    sum = info.alone;
    previous = beforePrevious = LanguageModel::kNoWord;
  } else {
    sum = triple(info.id, previous, beforePrevious);
    beforePrevious = previous;
    previous = info.id;
  }
  if (tokens_[i].endsSentence) sum += triple(model_.sentenceEnd(), previous, beforePrevious);
  return sum;
}

double TextScorer::total(const std::vector<const WordInfo*>& words) {
  double sum = 0;
  for (size_t i = 0; i < tokens_.size(); ++i) sum += contribution(i, words);
  return sum;
}

double TextScorer::score(const Key::Table& key) {
  wordsOf(key, &words_);
  return total(words_);
}

void TextScorer::prepareChange(uint32_t letters) {
  holding_.clear();
  affected_.clear();
  for (size_t i = 0; i < tokens_.size(); ++i) {
    if (!(tokens_[i].letters & letters)) continue;
    holding_.push_back(i);
    for (size_t j = i; j < tokens_.size() && j <= i + 2; ++j) {
      if (affected_.empty() || affected_.back() < j) affected_.push_back(j);
    }
  }
  // An initial's score depends on its surname too.
  const size_t direct = affected_.size();
  for (size_t j = 0; j < tokens_.size(); ++j) {
    const int surname = tokens_[j].surname;
    if (surname >= 0 && (tokens_[static_cast<size_t>(surname)].letters & letters)) {
      affected_.push_back(j);
    }
  }
  if (affected_.size() > direct) {
    std::sort(affected_.begin(), affected_.end());
    affected_.erase(std::unique(affected_.begin(), affected_.end()), affected_.end());
  }
  before_ = 0;
  for (size_t j : affected_) before_ += contribution(j, words_);
  saved_.clear();
  for (size_t i : holding_) saved_.push_back(words_[i]);
}

double TextScorer::changeGain(const Key::Table& trial) {
  for (size_t i : holding_) {
    decodeInto(tokens_[i].cipher, trial, &scratch_);
    words_[i] = &tokenWord(i, scratch_);
  }
  double after = 0;
  for (size_t j : affected_) after += contribution(j, words_);
  for (size_t k = 0; k < holding_.size(); ++k) words_[holding_[k]] = saved_[k];
  return after - before_;
}

void TextScorer::tryLetters(const Key::Table& key, uint32_t undecided, uint32_t used, Step* best) {
  // Only the words that hold the letter change, and with them the scores of
  // the two words after each.
  for (uint32_t u = undecided; u; u &= u - 1) {
    const int c = std::countr_zero(u);
    prepareChange(1u << c);
    Key::Table trial = key;
    for (int p = 0; p < 26; ++p) {
      if (used & (1u << p)) continue;
      trial[static_cast<size_t>(c)] = static_cast<char>('A' + p);
      const double gain = changeGain(trial);
      if (gain > best->gain) *best = {gain, trial};
    }
  }
}

QB_POPCOUNT_CLONES void TextScorer::tryWords(const Key::Table& key, uint32_t undecided,
                                             uint32_t used, Step* best) {
  // One letter at a time would rarely get to a word with several letters
  // undecided: such a part of a word (between apostrophes) is completed
  // to each word of the word model or the dictionary that agrees with it.
  std::array<bool, 26> usedLetters{};
  for (int p = 0; p < 26; ++p) usedLetters[static_cast<size_t>(p)] = used & (1u << p);
  for (const Token& token : tokens_) {
    if (std::popcount(token.letters & undecided) < 2) continue;
    for (size_t from = 0; from < token.cipher.size();) {
      const size_t to = std::min(token.cipher.find('\'', from), token.cipher.size());
      const std::string_view part = std::string_view(token.cipher).substr(from, to - from);
      from = to + 1;
      uint32_t open = 0;
      for (char c : part) open |= undecided & (1u << (c - 'A'));
      if (std::popcount(open) < 2) continue;
      prepareChange(open);
      const std::string partial = Decryption::replace(part, key);
      const std::string& entries = wordsLike(part, partial);
      for (size_t at = 0; at < entries.size(); at += part.size()) {
        const std::string_view entry(entries.data() + at, part.size());
        if (!Decryption::isPossibility(entry, partial, usedLetters)) continue;
        Key::Table trial = key;
        for (size_t j = 0; j < part.size(); ++j) {
          trial[static_cast<size_t>(part[j] - 'A')] = entry[j];
        }
        const double gain = changeGain(trial);
        if (gain > best->gain) *best = {gain, trial};
      }
    }
  }
}

const std::string& TextScorer::wordsLike(std::string_view part, const std::string& partial) {
  std::string wanted(part);
  wanted += ' ';
  wanted += partial;
  auto it = wordsLike_.find(wanted);
  if (it != wordsLike_.end()) return it->second;
  std::string entries;
  auto add = [&](std::string_view entry) { entries += entry; };
  model_.forEachWordLike(part, partial, add);
  const WordList* listed = dictionary_ ? dictionary_->list(part.size()) : nullptr;
  if (listed != nullptr) {
    const KnownPlaces places(partial);
    for (uint32_t position : listed->withPatternOf(part)) {
      const std::string_view entry = (*listed)[position];
      if (places.agree(entry)) add(entry);
    }
  }
  return wordsLike_.emplace(std::move(wanted), std::move(entries)).first->second;
}

TextScorer::Filled TextScorer::fill(const Key::Table& key) { return filling(key, false); }

TextScorer::Filled TextScorer::fillAll(const Key::Table& key) { return filling(key, true); }

TextScorer::Filled TextScorer::filling(const Key::Table& key, bool all) {
  Filled filled{key, 0};
  wordsOf(key, &words_);
  filled.score = total(words_);
  for (;;) {
    uint32_t used = 0, undecided = 0;
    for (int c = 0; c < 26; ++c) {
      const char plain = filled.key[static_cast<size_t>(c)];
      if (isDecided(plain)) {
        used |= 1u << (plain - 'A');
      } else if (letters_ & (1u << c)) {
        undecided |= 1u << c;
      }
    }
    // The quotation's letters first: a name that no list has must not take
    // a letter that a word of the quotation needs.
    uint32_t open = undecided & quotationLetters_;
    if (open == 0) open = undecided;
    Step step;
    tryLetters(filled.key, open, used, &step);
    tryWords(filled.key, open, used, &step);
    if (step.gain <= 0) {
      if (!all || open == 0) return filled;
      step.gain = -std::numeric_limits<double>::infinity();
      tryLetters(filled.key, open, used, &step);
      if (step.gain == -std::numeric_limits<double>::infinity()) return filled;
    }
    filled.key = step.key;
    wordsOf(filled.key, &words_);
    filled.score = total(words_);
  }
}

}  // namespace qb
