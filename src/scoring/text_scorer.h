// The score of a decoding of one cryptogram under a language model.
//
// The text is split into words at every character other than a letter or an
// apostrophe (a word without letters is passed over). A sentence ends after
// a word followed by '.', '!', '?', ',', ';' or ':' (a clause is scored as a
// sentence of its own), and at the end of the text. The score of a decoding
// is the sum, in order, of each word's score after the two words before it
// in its sentence, and of each sentence's end after its last two words. A
// word that the word model does not know, or that holds an undecided
// letter, gets the letter model's score, and the words after it are scored
// as if it began the history anew.
//
// The attribution of a text (words/attribution.h) is a sentence of its own,
// read as a name: each of its words scores as the word model has it, or as
// the names list does (words/name_list.h) where the model lacks it, and each
// of its initials (a one-letter word, then a full stop) by how often names
// begin with its letter, or, where the surname after it is one of WordNet's
// people, how many of them have that letter there. Elsewhere a name that neither the model nor the
// dictionary knows scores below a dictionary word.
//
// Scores of words and of word triples, and the words that may complete a
// half-decided part of a word, are memoised for the life of the scorer: the
// keys of one search share most of their words. Not safe to use from
// several threads (the model is).
#ifndef QB_SCORING_TEXT_SCORER_H_
#define QB_SCORING_TEXT_SCORER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scoring/language_model.h"
#include "search/key.h"
#include "words/name_list.h"
#include "words/word_table.h"

namespace qb {

class TextScorer {
 public:
  // REQUIRES: model, names and dictionary (when given) outlive the scorer. A word
  // that the word model does not know but the dictionary lists scores as
  // such (LanguageModel::listedWordScore), not by its spelling.
  TextScorer(const LanguageModel& model, const NameList& names, std::string_view upperText,
             const WordTable* dictionary = nullptr);

  // The names list the attribution is read by.
  [[nodiscard]] const NameList& names() const { return names_; }

  struct Token {
    std::string cipher;  // letters and apostrophes
    uint32_t letters;    // bit c: cipher letter c occurs
    bool endsSentence;
    bool name = false;     // a word of the attribution
    bool initial = false;  // an initial of the attribution
    // For an initial: the token of the surname after it (-1 if none) and
    // its place among the attribution's words before that (0 the first).
    int surname = -1;
    int place = 0;
  };
  [[nodiscard]] const std::vector<Token>& tokens() const { return tokens_; }
  // Bit c: cipher letter c occurs in the text.
  [[nodiscard]] uint32_t letters() const { return letters_; }

  // A word as scored: its id in the word model (kNoWord for a word it does
  // not know or that holds a '*'), its score without history, and whether
  // it is a real word: one the word model knows or the dictionary lists.
  struct WordInfo {
    LanguageModel::WordId id;
    double alone;
    bool real;
    // A decided initial: its letter. A name: the initials of its people,
    // or null.
    char initial = 0;
    const std::vector<std::string>* initials = nullptr;
  };
  // REQUIRES: word is upper-case letters, apostrophes and '*'.
  const WordInfo& word(std::string_view word);
  // The same for the decoding `word` of token i, as its place reads it (a
  // name or an initial in the attribution).
  const WordInfo& tokenWord(size_t i, std::string_view word);

  // The score of the text decoded by the key ('*' where it decides nothing).
  double score(const Key::Table& key);

  // The key with the undecided letters of the text filled step by step,
  // keeping it one-to-one, as long as a step raises the score; and the
  // score of its decoding. A step is the one that raises it most of: one
  // cipher letter given one plain letter the key does not use yet, or the
  // undecided letters of a part of a word (between apostrophes) with two or
  // more of them given those of a word of the word model or the dictionary
  // that agrees with it. The letters of the quotation come first: those
  // that occur only in its attribution are filled once no step is left for
  // the others.
  struct Filled {
    Key::Table key;
    double score;
  };
  Filled fill(const Key::Table& key);
  // The same, and then, while a letter of the text is undecided and a plain
  // letter is left, the one-letter step that lowers the score least: an
  // undecided letter is wrong whatever the plain text.
  Filled fillAll(const Key::Table& key);

 private:
  // Initial i's score given its surname's decoding in `words`.
  double initialScore(size_t i, const std::vector<const WordInfo*>& words) const;
  Filled filling(const Key::Table& key, bool all);
  double triple(LanguageModel::WordId word, LanguageModel::WordId previous,
                LanguageModel::WordId beforePrevious);
  void wordsOf(const Key::Table& key, std::vector<const WordInfo*>* out);
  // Word i's score after its history, and its sentence's end if it ends one.
  double contribution(size_t i, const std::vector<const WordInfo*>& words);
  double total(const std::vector<const WordInfo*>& words);
  // For fill(): the words that hold any of `letters`, and the score of
  // them and the two words after each as the text stands; then the gain in
  // that score when the letters are decoded by `trial` instead.
  void prepareChange(uint32_t letters);
  double changeGain(const Key::Table& trial);
  // A step of fill(): the key after it, and how much it raises the score.
  struct Step {
    double gain = 0;
    Key::Table key;
  };
  // Keeps in *best the better of it and each step that decides one letter
  // of `undecided` (with a letter not `used`), or that completes a part of a
  // word holding two or more of them.
  void tryLetters(const Key::Table& key, uint32_t undecided, uint32_t used, Step* best);
  void tryWords(const Key::Table& key, uint32_t undecided, uint32_t used, Step* best);
  // The words of the word model, then those of the dictionary, with the
  // letter pattern of `part` and the letters of `partial` in their places,
  // run together in the order each gives them. Kept: the keys of a pool
  // leave the same parts of words half-decided.
  const std::string& wordsLike(std::string_view part, const std::string& partial);

  const WordInfo& nameWord(std::string_view word);
  const WordInfo& initialWord(std::string_view word);

  const LanguageModel& model_;
  const WordTable* dictionary_;
  const NameList& names_;
  std::vector<Token> tokens_;
  uint32_t letters_ = 0;
  uint32_t quotationLetters_ = 0;  // those of the words outside the attribution
  // Looked up by the text itself, without a string made of it.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, WordInfo, TextHash, std::equal_to<>> known_, knownNames_;
  std::vector<const WordInfo*> words_;
  std::unordered_map<uint64_t, double> triples_;
  std::unordered_map<std::string, std::string> wordsLike_;  // by part, ' ', partial
  std::string scratch_;
  std::vector<size_t> holding_, affected_;
  std::vector<const WordInfo*> saved_;
  double before_ = 0;
};

}  // namespace qb

#endif  // QB_SCORING_TEXT_SCORER_H_
