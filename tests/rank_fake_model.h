// A tiny language model for ranking tests: a few words with fixed scores,
// word pairs that score otherwise, and a spelling score that makes every
// known letter unlikelier than an undecided one.
#ifndef QB_TESTS_RANK_FAKE_MODEL_H_
#define QB_TESTS_RANK_FAKE_MODEL_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scoring/language_model.h"
#include "search/key.h"
#include "words/known_places.h"

namespace qb::testing {

// The key that decodes `cipher` to `plain`, letter by letter ('*' in plain
// leaves a letter undecided).
inline Key::Table keyFor(std::string_view cipher, std::string_view plain) {
  Key::Table key{};
  for (size_t i = 0; i < cipher.size() && i < plain.size(); ++i) {
    if (cipher[i] >= 'A' && cipher[i] <= 'Z' && plain[i] != '*') {
      key[static_cast<size_t>(cipher[i] - 'A')] = plain[i];
    }
  }
  return key;
}

class FakeModel : public LanguageModel {
 public:
  // words: word -> score alone; pairs: (previous, word) -> score after it.
  explicit FakeModel(std::map<std::string, double> words,
                     std::map<std::pair<std::string, std::string>, double> pairs = {})
      : pairs_(std::move(pairs)) {
    for (const auto& [word, score] : words) {
      names_.push_back(word);
      alone_.push_back(score);
      if (isLetters(word)) vocabulary_.add(word);
    }
  }

  WordId wordId(std::string_view word) const override {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == word) return static_cast<WordId>(i);
    }
    return kNoWord;
  }
  WordId sentenceStart() const override { return static_cast<WordId>(names_.size()); }
  WordId sentenceEnd() const override { return static_cast<WordId>(names_.size() + 1); }

  double wordScore(WordId word, WordId previous, WordId /*beforePrevious*/) const override {
    if (word == sentenceEnd()) return kEndScore;
    const auto it = pairs_.find({name(previous), name(word)});
    return it != pairs_.end() ? it->second : alone_[static_cast<size_t>(word)];
  }

  double spellingScore(std::string_view word) const override {
    double score = kUnknownWord;
    for (char c : word) score += c == '*' ? kUndecided : c == '\'' ? 0 : kLetter;
    return score;
  }

  double listedWordScore() const override { return kListedWord; }
  void forEachWordLike(std::string_view part, std::string_view known,
                       const std::function<void(std::string_view)>& visit) const override {
    const WordList* list = vocabulary_.list(part.size());
    if (list == nullptr) return;
    if (!known.empty() && known.size() != part.size()) return;
    const KnownPlaces places(known);
    for (uint32_t position : list->withPatternOf(part)) {
      const std::string_view word = (*list)[position];
      if (places.agree(word)) visit(word);
    }
  }

  static constexpr double kEndScore = -0.5;
  static constexpr double kListedWord = -7;
  static constexpr double kUnknownWord = -6;
  static constexpr double kLetter = -2;
  static constexpr double kUndecided = -1.4;

 private:
  std::string name(WordId id) const {
    if (id == sentenceStart()) return "<s>";
    return id >= 0 && static_cast<size_t>(id) < names_.size() ? names_[static_cast<size_t>(id)]
                                                              : "";
  }

  std::vector<std::string> names_;
  std::vector<double> alone_;
  std::map<std::pair<std::string, std::string>, double> pairs_;
  WordTable vocabulary_{40, false};
};

}  // namespace qb::testing

#endif  // QB_TESTS_RANK_FAKE_MODEL_H_
