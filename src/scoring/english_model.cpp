// The English model: the word model from a file, the letter model from the
// trie compiled into the program, both scored as sphinxbase scores them.
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/mutex.h"
#include "formats/trie_file.h"
#include "scoring/language_model.h"
#include "scoring/vocabulary.h"

namespace qb {

std::string_view builtinLetterTrie();

namespace {

// The chance of meeting a word that the word model does not know, before
// its letters are spelled out.
constexpr double kUnknownWordScore = -4.0;

// sphinxbase's scores are logarithms to this base, in whole numbers.
constexpr double kLogBase = 1.0001;
const double kLog10OfBase = std::log10(kLogBase);

// Of the words that the word model does not know, in running text, the share
// that the dictionary lists (6.6% of such words in the SUBTLEX subtitle
// counts; the rest are names, slang and misspellings), spread evenly over
// the words of the dictionary that the model does not know: some ten
// thousand, the divisor below. Only its size matters, so it is not recounted
// when the lists change.
const double kListedWordScore = kUnknownWordScore + std::log10(0.066 / 10122);

// One letter of 26 that is not known.
const double kUndecidedLetterScore = -std::log10(26.0);

constexpr const char* kPackage = "pocketsphinx-en-us";

// sphinxbase logs to stderr by default; the core never prints.
void silenceSphinx() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

struct ModelFree {
  void operator()(ngram_model_t* m) const { ngram_model_free(m); }
};
using ModelPtr = std::unique_ptr<ngram_model_t, ModelFree>;

// Reads an n-gram model in any format sphinxbase knows. The model takes a
// reference of its own to the log table, so ours is given up either way.
ModelPtr readModel(const std::string& path) {
  logmath_t* logmath = logmath_init(kLogBase, 0, 0);
  ModelPtr model(ngram_model_read(nullptr, path.c_str(), NGRAM_AUTO, logmath));
  logmath_free(logmath);
  return model;
}

// The word model's ids, words and scores, as sphinxbase gives them.
class WordModel {
 public:
  virtual ~WordModel() = default;
  [[nodiscard]] virtual int32 count() const = 0;
  // Empty for an id without a word.
  [[nodiscard]] virtual std::string_view word(int32 id) const = 0;
  // The id of a word spelled as the model spells it, or NGRAM_INVALID_WID.
  [[nodiscard]] virtual int32 find(const std::string& word) const = 0;
  // log base kLogBase of P(word | history), the history nearest first.
  [[nodiscard]] virtual int32 score(int32 word, int32* history, int32 n) const = 0;
};

// A model as sphinxbase reads it, in whatever format it reads.
class SphinxWords : public WordModel {
 public:
  explicit SphinxWords(ModelPtr model) : model_(std::move(model)) {}
  int32 count() const override {
    return static_cast<int32>(ngram_model_get_counts(model_.get())[0]);
  }
  std::string_view word(int32 id) const override {
    const char* name = ngram_word(model_.get(), id);
    return name ? name : "";
  }
  int32 find(const std::string& word) const override {
    MutexLock lock(mutex_);
    return ngram_wid(model_.get(), word.c_str());
  }
  int32 score(int32 word, int32* history, int32 n) const override {
    int32 used = 0;
    MutexLock lock(mutex_);
    return ngram_ng_score(model_.get(), word, history, n, &used);
  }

 private:
  ModelPtr model_;
  // sphinxbase keeps scratch state inside a model while it scores.
  mutable Mutex mutex_;
};

// A 3-gram trie read in place, with sphinxbase's scores.
class TrieWords : public WordModel {
 public:
  explicit TrieWords(std::unique_ptr<TrieFile> trie) : trie_(std::move(trie)) {}
  int32 count() const override { return trie_->wordCount(); }
  std::string_view word(int32 id) const override { return trie_->word(id); }
  int32 find(const std::string& word) const override { return trie_->find(word); }
  int32 score(int32 word, int32* history, int32 n) const override {
    return trie_->score(word, history, n);
  }

 private:
  std::unique_ptr<TrieFile> trie_;
};

class EnglishModel : public LanguageModel {
 public:
  EnglishModel(std::unique_ptr<WordModel> words, std::unique_ptr<TrieFile> letters)
      : words_(std::move(words)),
        letters_(std::move(letters)),
        start_(words_->find("<s>")),
        end_(words_->find("</s>")),
        letterStart_(letters_->find("<s>")),
        letterEnd_(letters_->find("</s>")) {
    for (int c = 0; c < 26; ++c) {
      letterIds_[static_cast<size_t>(c)] =
          letters_->find(std::string(1, static_cast<char>('a' + c)));
    }
  }

  WordId wordId(std::string_view word) const override {
    std::string lower(word);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const int32 id = words_->find(lower);
    return id == NGRAM_INVALID_WID || id == start_ || id == end_ ? kNoWord : id;
  }
  WordId sentenceStart() const override { return start_; }
  WordId sentenceEnd() const override { return end_; }

  double wordScore(WordId word, WordId previous, WordId beforePrevious) const override {
    // sphinxbase takes the history nearest first.
    int32 history[2] = {previous, beforePrevious};
    const int32 n = previous == kNoWord ? 0 : beforePrevious == kNoWord ? 1 : 2;
    return words_->score(word, history, n) * kLog10OfBase;
  }

  double spellingScore(std::string_view word) const override {
    // Letters one after another from the start of a word to its end, each
    // given up to two before it; a '*' is a letter of average likelihood,
    // and what follows it is seen without it. Apostrophes are not spelled.
    double total = kUnknownWordScore;
    int32 history[2] = {letterStart_, 0};
    int32 n = 1;
    auto next = [&](int32 id) {
      total += letters_->score(id, history, n) * kLog10OfBase;
      history[1] = history[0];
      history[0] = id;
      n = n < 2 ? n + 1 : 2;
    };
    for (char c : word) {
      if (c == '*') {
        total += kUndecidedLetterScore;
        n = 0;
      } else if (c >= 'A' && c <= 'Z') {
        next(letterIds_[static_cast<size_t>(c - 'A')]);
      }
    }
    next(letterEnd_);
    return total;
  }

  double listedWordScore() const override { return kListedWordScore; }

  void forEachWordLike(std::string_view part, std::string_view known,
                       const std::function<void(std::string_view)>& visit) const override {
    vocabulary_.forEachLike(part, known, visit);
  }

 private:
  std::unique_ptr<WordModel> words_;
  std::unique_ptr<TrieFile> letters_;
  WordId start_, end_;
  int32 letterStart_, letterEnd_;
  std::array<int32, 26> letterIds_{};
  Vocabulary vocabulary_{words_->count(), [this](int32 id) { return words_->word(id); }};
};

}  // namespace

std::string defaultModelPath() { return "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin"; }

namespace {

std::string cannotRead(const std::string& path) {
  return "cannot read the language model " + path + " (from the Debian package " + kPackage + ")";
}

bool canOpen(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

}  // namespace

Status loadEnglishModel(const std::string& path, std::unique_ptr<LanguageModel>* model) {
  silenceSphinx();
  model->reset();
  // sphinxbase would take a missing file for a format it does not know.
  if (!canOpen(path)) return Status::NotFound(cannotRead(path));
  // A 3-gram trie, the format of CMU's models, is read in place; any other
  // format is left to sphinxbase.
  std::unique_ptr<WordModel> words;
  if (TrieFile::isTrie3(path)) {
    if (std::unique_ptr<TrieFile> trie = TrieFile::open(path)) {
      words = std::make_unique<TrieWords>(std::move(trie));
    }
  } else if (ModelPtr model = readModel(path)) {
    words = std::make_unique<SphinxWords>(std::move(model));
  }
  if (!words) return Status::Corruption(cannotRead(path));
  std::unique_ptr<TrieFile> letters = TrieFile::fromBytes(builtinLetterTrie());
  if (!letters) return Status::Corruption("cannot read the letter model compiled into the program");
  *model = std::make_unique<EnglishModel>(std::move(words), std::move(letters));
  return {};
}

Status startLoadingEnglishModel(const std::string& path, std::unique_ptr<LanguageModel>* model) {
  model->reset();
  if (!canOpen(path)) return Status::NotFound(cannotRead(path));
  *model = loadInBackground(
      [path](std::unique_ptr<LanguageModel>* loaded) { return loadEnglishModel(path, loaded); });
  return {};
}

}  // namespace qb
