// The sentence model: a GPT-2 language model (gpt2_model.h) that reads a
// whole decoding and says how likely it is, where the word 3-gram sees
// three words at a time. Loaded once from a folder as the Hugging Face hub
// ships a model, and shared by every solve: scoring is safe from several
// threads at once, each solve reading through a SentenceReader of its own.
#ifndef QB_NEURAL_SENTENCE_MODEL_H_
#define QB_NEURAL_SENTENCE_MODEL_H_

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "neural/gpt2_model.h"

namespace qb {

class TokenTree;

// How a decoding, upper case as the solver writes it, is shown to the
// model, which learnt English as it is usually written.
enum class SentenceCasing {
  kLower,     // all lower case
  kSentence,  // lower case but the first letter of each sentence and the word I
  kAsIs,      // as given
};

// `text` in `casing`. Only ASCII letters change.
std::string inCasing(std::string_view text, SentenceCasing casing);

class SentenceModel {
 public:
  // Loads the model in `folder`; on failure says why in one line
  // (Gpt2Model::load).
  [[nodiscard]] Status load(const std::string& folder);
  // Takes the model in `folder` to be loaded at its first scoring rather
  // than now (safe from several threads at once): a model found in the
  // hub's cache costs nothing to a run that meets no close call; ready()
  // loads it.
  void loadWhenUsed(const std::string& folder);
  // Whether the model can score: loads one put off by loadWhenUsed(), once,
  // and says why it cannot be had. REQUIRES before gpt2() and log10Probs().
  [[nodiscard]] Status ready() const;

  // The model's name: its hub name where the folder is a snapshot in the
  // hub's cache (models--OWNER--NAME/snapshots/REVISION), else the folder.
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const Gpt2Model& gpt2() const { return loaded(); }

  // The log10 probability of each text in `casing`, from the start of a
  // text, as one read of a SentenceReader of its own. May throw
  // std::bad_alloc.
  [[nodiscard]] std::vector<double> log10Probs(std::span<const std::string> texts,
                                               SentenceCasing casing) const;

 private:
  // The model; REQUIRES: ready() is ok.
  const Gpt2Model& loaded() const;

  std::string name_;
  // Loaded by load(), or once by ready() from laterFolder_.
  mutable std::unique_ptr<Gpt2Model> model_;
  std::string laterFolder_;
  mutable std::once_flag later_;
  mutable Status laterStatus_;
};

// One solve's reads of a sentence model: every text it reads goes into one
// token tree (token_tree.h), so that a beginning read by an earlier call,
// often the whole text but one word, is not run again, and scores as it
// did. Not safe to share between threads. The tree grows with each call:
// keep a reader no longer than the solve. REQUIRES: the model is ready()
// and outlives the reader.
class SentenceReader {
 public:
  explicit SentenceReader(const SentenceModel& model);
  SentenceReader(const SentenceReader&) = delete;
  SentenceReader& operator=(const SentenceReader&) = delete;
  ~SentenceReader();

  // As SentenceModel::log10Probs. May throw std::bad_alloc.
  [[nodiscard]] std::vector<double> log10Probs(std::span<const std::string> texts,
                                               SentenceCasing casing);

 private:
  const Gpt2Model& model_;
  std::unique_ptr<TokenTree> tree_;
};

// The name a folder of the hub's cache stands for, as above.
std::string modelNameOfFolder(const std::string& folder);

}  // namespace qb

#endif  // QB_NEURAL_SENTENCE_MODEL_H_
