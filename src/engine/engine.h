// What the program loads once per process and every solve reads: the word
// tables, the English model, WordNet's association, the sentence model, the
// names list, the tables of the reading without word breaks and the threads
// that solves share out. The names list and the reading without word breaks
// are made at their first use (engine/text_tables.h): a solve that reads
// neither (the console's) never pays for them. A face opens one engine from
// its options (engine/engine_options.h), keeps it for its whole run, and
// asks it for what each solve needs (pipeline/solve_resources.h).
//
//   std::unique_ptr<Engine> engine;
//   Status s = Engine::open(options, &engine);
//   if (!s.ok()) { err << kProgramPrefix << s.message() << '\n'; ... }
//   SolveResources resources;
//   s = engine->lend(/*ranked=*/true, &resources);
//
// The engine never writes to a stream: every failure comes back as a
// Status whose message is one line for the user, without the faces'
// prefix. Its methods are safe to call from several threads at once.
#ifndef QB_ENGINE_ENGINE_H_
#define QB_ENGINE_ENGINE_H_

#include <memory>
#include <string>
#include <thread>

#include "base/mutex.h"
#include "base/status.h"
#include "engine/engine_options.h"
#include "engine/text_tables.h"
#include "neural/sentence_model.h"
#include "pipeline/solve_resources.h"
#include "ranking/sentence_settle.h"
#include "scoring/association.h"
#include "scoring/language_model.h"
#include "search/thread_budget.h"
#include "words/word_lists.h"

namespace qb {

class Engine {
 public:
  // Loads the sentence model where one is named (the default one, where
  // the hub's cache holds it, is read at the first close call), starts the
  // English model when options.modelLoading is kInBackground, and loads the
  // word lists, in that order. An English model that cannot be had is not
  // a failure here: it is told when a ranked solve asks for it.
  static Status open(const EngineOptions& options, std::unique_ptr<Engine>* engine);

  // Waits for the association's tables being made ahead, if they are.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  [[nodiscard]] const WordTables& tables() const { return tables_; }

  // The names list, read at the first call (safe from several threads).
  [[nodiscard]] const Lazy<NameList>& names() const { return textTables_.names(); }

  // Fills `resources` for one solve: the tables, the names list and the
  // reading without word breaks (each made when first read) and the
  // threads, and, when `ranked`, the English model (loaded first when
  // options.modelLoading is kAtFirstSolve), the association and the
  // sentence judge. Fails when the
  // model cannot be had; `resources` is then left as it was.
  Status lend(bool ranked, SolveResources* resources);

  // The English model, as lend() gets it: loading it first where the
  // options say so. A model loading in the background may still be
  // loading, and may yet fail (LanguageModel::waitForLoad).
  Status model(const LanguageModel** model);

  // The sentence model that settles close calls; null without one.
  [[nodiscard]] const SentenceJudge* sentenceJudge() const {
    return sentenceModel_ ? &sentenceJudge_ : nullptr;
  }
  // Whether a sentence model was looked for, not named and not turned off,
  // and the hub's cache held none: a face may say how to fetch one.
  [[nodiscard]] bool sentenceModelMissing() const { return sentenceModelMissing_; }

  // Null without a budget.
  [[nodiscard]] ThreadBudget* threads() { return threads_.get(); }

  // Waits for WordNet's tables, where they are being made ahead of the
  // first lookup, and says whether they could be made.
  Status finishPreparing();

 private:
  explicit Engine(const EngineOptions& options);
  // open(), but for the failures that come as exceptions.
  static Status openNow(const EngineOptions& options, std::unique_ptr<Engine>* engine);

  Status loadSentenceModel();
  Status loadWordTables();
  // The model and the association, loaded now (kAtFirstSolve).
  Status loadModelNow() REQUIRES(modelMutex_);
  // The model started on a thread of its own, and the association opened
  // with it (kInBackground).
  void startModel() REQUIRES(modelMutex_);
  Status openAssociation() REQUIRES(modelMutex_);
  // Makes the association's tables on a thread of their own.
  void prepareAssociation() REQUIRES(modelMutex_);

  const EngineOptions options_;
  WordTables tables_;
  TextTables textTables_;
  std::unique_ptr<ThreadBudget> threads_;

  std::unique_ptr<SentenceModel> sentenceModel_;
  SentenceJudge sentenceJudge_;
  bool sentenceModelMissing_ = false;

  Mutex modelMutex_;
  std::unique_ptr<LanguageModel> model_ GUARDED_BY(modelMutex_);
  std::unique_ptr<Association> association_ GUARDED_BY(modelMutex_);
  // Why the model cannot be had, where it was started and failed at once.
  Status modelFailure_ GUARDED_BY(modelMutex_);

  // WordNet's tables made ahead; preparingFailure_ is written by that
  // thread, read once it is joined.
  std::thread preparing_;
  Status preparingFailure_;
};

}  // namespace qb

#endif  // QB_ENGINE_ENGINE_H_
