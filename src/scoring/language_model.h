// What English reads like: the probability of a word after the words before
// it, and of the spelling of a word that the word model does not know.
// Scores are log10 probabilities; higher is likelier.
//
// Words are given as upper-case letters A-Z and apostrophes. A model is
// shared by searches running at once: every method is safe to call from
// several threads at the same time.
#ifndef QB_SCORING_LANGUAGE_MODEL_H_
#define QB_SCORING_LANGUAGE_MODEL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/status.h"

namespace qb {

class LanguageModel {
 public:
  using WordId = int32_t;
  // A word the word model does not know, or no word (the start of the
  // history).
  static constexpr WordId kNoWord = -1;

  virtual ~LanguageModel() = default;

  // The id of a word, or kNoWord when the word model does not know it.
  [[nodiscard]] virtual WordId wordId(std::string_view word) const = 0;
  // The marks for the start and the end of a sentence.
  [[nodiscard]] virtual WordId sentenceStart() const = 0;
  [[nodiscard]] virtual WordId sentenceEnd() const = 0;

  // log10 P(word | previous, beforePrevious). The history stops at the
  // first kNoWord: beforePrevious is ignored when previous is kNoWord.
  // REQUIRES: word is an id of this model other than sentenceStart().
  [[nodiscard]] virtual double wordScore(WordId word, WordId previous,
                                         WordId beforePrevious) const = 0;

  // log10 of the probability of a word that the word model does not know:
  // the chance of meeting such a word at all, times that of its letters.
  // A '*' stands for a letter not known: it scores as a letter of average
  // likelihood (1/26), so that a letter likelier than that in its place
  // makes the word likelier.
  [[nodiscard]] virtual double spellingScore(std::string_view word) const = 0;

  // log10 of the probability of a word that the word model does not know
  // but the program's dictionary lists: a real word, only a rare one, so
  // far likelier than the spelling of an arbitrary string of letters.
  [[nodiscard]] virtual double listedWordScore() const = 0;

  // Calls visit(word) for each word of the word model made of letters
  // alone with the letter pattern of `part` (letters A-Z), upper case, in
  // the model's order: where a half-decided word looks for the words it may
  // be. Where `known` (empty, or as long as `part`) has a letter other than
  // '*', only the words with that letter there.
  virtual void forEachWordLike(std::string_view part, std::string_view known,
                               const std::function<void(std::string_view)>& visit) const = 0;

  // A model may still be loading (loadInBackground): its calls then wait
  // for it. Whether they would wait now.
  [[nodiscard]] virtual bool loading() const { return false; }
  // Waits until the model has loaded; the one-line error when it could not
  // be (every call then throws ModelUnavailable), else empty.
  [[nodiscard]] virtual std::string waitForLoad() const { return {}; }
};

// Thrown by the calls of a model whose load failed; what() is the error.
class ModelUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The English model: CMU's US English word 3-gram model, read by sphinxbase,
// and the letter model built by tools/make_letter_model.py, which is
// compiled into the program. Loading reads about 27 MB, so only ranking
// loads it, and only when it first needs it.

// Where the Debian package pocketsphinx-en-us puts the word model.
std::string defaultModelPath();

// Loads the word model from `path` into *model. On failure *model is null
// and the status names the file and the Debian package that provides it.
[[nodiscard]] Status loadEnglishModel(const std::string& path,
                                      std::unique_ptr<LanguageModel>* model);

// Loads a model into *model, or says why it could not.
using ModelLoader = std::function<Status(std::unique_ptr<LanguageModel>* model)>;

// A model that `load` loads on a thread of its own, returned at once, so
// that a solve can search while it loads (the load takes a few tenths of a
// second, mostly in the kernel). Its calls wait for the load, and throw
// ModelUnavailable when it failed. REQUIRES: load gives a model, or a
// status saying why not.
std::unique_ptr<LanguageModel> loadInBackground(ModelLoader load);

// The English model as loadEnglishModel() gives it, loaded in the
// background; a file that cannot be opened is told at once, as there.
[[nodiscard]] Status startLoadingEnglishModel(const std::string& path,
                                              std::unique_ptr<LanguageModel>* model);

}  // namespace qb

#endif  // QB_SCORING_LANGUAGE_MODEL_H_
