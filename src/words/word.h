// One word of a cryptogram with what the key search needs of it: the cipher
// text without apostrophes, its letter pattern, and its candidates, the
// entries of the word lists that could be its plain text.
//
// A candidate has the same letter pattern as the cipher word. Where the word
// held an apostrophe, the number of characters after the first apostrophe
// picks the lists: none, dictionary entries ending in S; one, those followed
// by the contractions; two or more, the contractions only. Candidates keep
// the order of the lists and any duplicates.
//
// Everything is done by the constructor; afterwards a Word is only read.
#ifndef QB_WORDS_WORD_H_
#define QB_WORDS_WORD_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "words/word_table.h"

namespace qb {

// Candidate lists already found, shared by the words of one cryptogram that
// have the same pattern and apostrophe case (their lists are equal), so that
// a long cryptogram does not hold one copy per word.
class CandidateCache {
 public:
  using List = std::vector<std::string_view>;
  std::shared_ptr<const List>* find(const std::string& pattern, int apostropheCase);

 private:
  std::map<std::pair<std::string, int>, std::shared_ptr<const List>> lists_;
};

class Word {
 public:
  // REQUIRES: both tables (and the cache, if any) outlive the Word.
  Word(std::string_view text, const WordTable& wordList, const WordTable& contractionsList,
       CandidateCache* cache = nullptr);
  // A word whose candidates are given (each of the word's pattern), not
  // looked up: the ranked path's names and initials. REQUIRES: `text` has
  // no apostrophe; the candidates' texts outlive the Word.
  Word(std::string_view text, std::shared_ptr<const CandidateCache::List> candidates,
       const WordTable& wordList, const WordTable& contractionsList);

  // "Word: " + the cipher word + ", Possibilities: " + each candidate and a blank.
  [[nodiscard]] std::string toString() const;

  // The candidates, in the order in which they were found; they view entries
  // of the tables.
  [[nodiscard]] const std::vector<std::string_view>& getPossibleWords() const {
    return *possibleWords_;
  }
  [[nodiscard]] int getNumPossibleWords() const { return static_cast<int>(possibleWords_->size()); }
  [[nodiscard]] const std::string& getEncWord() const { return word_; }
  [[nodiscard]] const std::string& getPattern() const { return pattern_; }
  [[nodiscard]] int getPos() const { return pos_; }
  [[nodiscard]] bool isContraction() const { return contraction_; }
  // Which lists the candidates come from: 0 no apostrophe; 1 none, 2 one,
  // 3 two or more characters after the first apostrophe.
  [[nodiscard]] int apostropheCase() const;

  // Removes every apostrophe from the cipher word and records the index of
  // the first; returns whether there was one. A second call finds none.
  bool hasContraction();

  // The letter pattern of any text: its distinct letters A-Z numbered from 1
  // in order of first appearance, each number followed by one blank; every
  // other character copied unchanged. "HELLO" gives "1 2 3 3 4 ".
  [[nodiscard]] static std::string findPattern(std::string_view text);

 private:
  std::shared_ptr<const CandidateCache::List> findPossibleWords() const;
  // Appends the entries of `list` with this word's pattern (and, with
  // needFinalS, ending in S). A missing list adds nothing.
  void addMatches(const WordList* list, bool needFinalS, CandidateCache::List* out) const;

  std::string word_;
  std::shared_ptr<const CandidateCache::List> possibleWords_;
  std::string pattern_;
  int pos_ = 0;
  const WordTable& wordList_;
  const WordTable& contractionsList_;
  bool contraction_ = false;
};

}  // namespace qb

#endif  // QB_WORDS_WORD_H_
