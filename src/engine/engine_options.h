// How a face opens its engine (engine/engine.h): where the word lists come
// from, when the English model loads, WordNet, the sentence model and the
// threads that solves share. Each face fills one of these from its own
// options, once.
#ifndef QB_ENGINE_ENGINE_OPTIONS_H_
#define QB_ENGINE_ENGINE_OPTIONS_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/status.h"
#include "scoring/association.h"
#include "scoring/language_model.h"
#include "words/word_lists.h"

namespace qb {

// When the English model is loaded.
enum class ModelLoading {
  kNever,  // nothing is ranked (the console, solves in the search's order)
  // Started when the engine opens, on a thread of its own, so that the
  // word lists load and the first searches run meanwhile; a failure is
  // kept and told when a ranked solve asks for the model.
  kInBackground,
  // At the first ranked solve, under a lock; a failure is tried again at
  // the next, so that installing the model's package mends a running
  // server.
  kAtFirstSolve,
};

// The sentence model that settles close calls as well (--sentence-model,
// --no-sentence-model).
struct SentenceModelOptions {
  // A folder, or a model's name in the Hugging Face hub's cache; empty: the
  // default model (hub/model_cache.h) where the cache holds it, else none.
  std::string nameOrFolder;
  bool off = false;  // none, whatever is named or cached
};

struct EngineOptions {
  // The word lists named by their paths, the built-in ones where a path is
  // empty, each checked as it loads.
  WordListFiles wordLists;
  // Instead: final.txt and contractions.txt of the working folder where
  // they are there, the built-in lists otherwise, as the console loads them.
  bool startupWordLists = false;
  // Instead: the texts of the two lists, in the built-in lists' format (for
  // tests).
  std::optional<std::string> dictionaryText, contractionsText;
  // Instead of the built-in names list and its initials, each read at its
  // first use: their texts, in the list's format (words/name_list.h), for
  // tests. The names join the words of the reading without word breaks too.
  std::optional<std::string> namesText, initialsText;

  ModelLoading modelLoading = ModelLoading::kNever;
  std::string modelPath = defaultModelPath();  // the word model's file
  WordNetChoice wordnet;                       // loaded with the model
  // Stand-ins for the two loads above (tests): each gives its result or
  // says why not. A null association with an ok status ranks without one.
  std::function<Status(std::unique_ptr<LanguageModel>*)> loadModel;
  std::function<Status(std::unique_ptr<Association>*)> loadAssociation;

  // Resolved when the engine opens; only for faces that rank.
  SentenceModelOptions sentenceModel{.nameOrFolder = {}, .off = true};

  // Threads shared by the solves that run at once (search/thread_budget.h);
  // 0: no budget, every search may start its helper.
  size_t threads = 0;
};

}  // namespace qb

#endif  // QB_ENGINE_ENGINE_OPTIONS_H_
