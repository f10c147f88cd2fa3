#include "engine/engine.h"

#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "hub/hub_settings.h"
#include "hub/model_cache.h"
#include "request/sentence_model_choice.h"

namespace qb {

namespace {

std::optional<std::string_view> viewOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return *text;
}

}  // namespace

Engine::Engine(const EngineOptions& options)
    : options_(options), textTables_(viewOf(options_.namesText), viewOf(options_.initialsText)) {
  if (options_.threads > 0) threads_ = std::make_unique<ThreadBudget>(options_.threads);
}

Engine::~Engine() {
  if (preparing_.joinable()) preparing_.join();
}

Status Engine::open(const EngineOptions& options, std::unique_ptr<Engine>* engine) {
  try {
    return openNow(options, engine);
  } catch (const std::bad_alloc&) {
    return Status::Unavailable("there is not enough memory for the word lists and models");
  } catch (const std::system_error& e) {
    return Status::Unavailable(std::string("cannot start a thread to load the model: ") + e.what());
  }
}

Status Engine::openNow(const EngineOptions& options, std::unique_ptr<Engine>* engine) {
  std::unique_ptr<Engine> opened(new Engine(options));
  if (Status s = opened->loadSentenceModel(); !s.ok()) return s;
  if (options.modelLoading == ModelLoading::kInBackground) {
    MutexLock lock(opened->modelMutex_);
    opened->startModel();
  }
  if (Status s = opened->loadWordTables(); !s.ok()) return s;
  *engine = std::move(opened);
  return {};
}

Status Engine::loadSentenceModel() {
  const SentenceModelOptions& choice = options_.sentenceModel;
  if (choice.off) return {};
  auto model = std::make_unique<SentenceModel>();
  if (!choice.nameOrFolder.empty()) {
    if (Status s = loadChosenSentenceModel(choice.nameOrFolder, model.get()); !s.ok()) return s;
  } else {
    // Not named: the default model where the cache holds it, else none, as
    // though it had been turned off. The cache holds only whole models; it
    // is read at the first close call, so that a sure call costs what it
    // costs without it.
    std::filesystem::path cached;
    if (!findCachedModel(hubSettingsFromEnvironment(), kDefaultModelName, &cached).ok()) {
      sentenceModelMissing_ = true;
      return {};
    }
    model->loadWhenUsed(cached.string());
  }
  sentenceModel_ = std::move(model);
  sentenceJudge_.model = sentenceModel_.get();
  return {};
}

Status Engine::loadWordTables() {
  if (options_.dictionaryText || options_.contractionsText) {
    const std::string_view words =
        options_.dictionaryText ? std::string_view(*options_.dictionaryText) : builtinFinalText();
    const std::string_view contractions = options_.contractionsText
                                              ? std::string_view(*options_.contractionsText)
                                              : builtinContractionsText();
    tables_ = qb::loadWordTables(words, contractions);
    return {};
  }
  if (options_.startupWordLists) return loadStartupWordTables("", &tables_);
  return loadNamedWordTables(options_.wordLists, &tables_);
}

void Engine::startModel() {
  if (options_.loadModel) {
    model_ = loadInBackground(options_.loadModel);
  } else {
    modelFailure_ = startLoadingEnglishModel(options_.modelPath, &model_);
  }
  if (!modelFailure_.ok()) return;
  if (Status s = openAssociation(); !s.ok()) {
    // Without the association the ranking cannot go on, as without a model.
    model_.reset();
    modelFailure_ = s;
    return;
  }
  if (association_) prepareAssociation();
}

Status Engine::loadModelNow() {
  std::unique_ptr<LanguageModel> model;
  if (options_.loadModel) {
    if (Status s = options_.loadModel(&model); !s.ok()) return s;
  } else if (Status s = loadEnglishModel(options_.modelPath, &model); !s.ok()) {
    return s;
  }
  if (Status s = openAssociation(); !s.ok()) return s;
  model_ = std::move(model);
  return {};
}

Status Engine::openAssociation() {
  association_.reset();
  if (options_.loadAssociation) return options_.loadAssociation(&association_);
  return loadWordNet(options_.wordnet, &association_);
}

void Engine::prepareAssociation() {
  // WordNet's tables are made while the word lists load and the first
  // searches run, rather than by the first ranking that settles a close
  // call; a lookup that comes first waits for them. Where no thread can be
  // had for them, the first lookup makes them, and tells its own failure.
  try {
    preparing_ = std::thread([this, association = association_.get()] {
      try {
        association->prepare();
      } catch (const std::exception& e) {
        preparingFailure_ =
            Status::IoError(std::string("WordNet's tables could not be made: ") + e.what());
      }
    });
  } catch (const std::system_error&) {
  }
}

Status Engine::finishPreparing() {
  MutexLock lock(modelMutex_);
  if (preparing_.joinable()) preparing_.join();
  return preparingFailure_;
}

Status Engine::model(const LanguageModel** model) {
  MutexLock lock(modelMutex_);
  switch (options_.modelLoading) {
    case ModelLoading::kNever:
      return Status::Unavailable("the language model is not loaded where nothing is ranked");
    case ModelLoading::kInBackground:
      if (!modelFailure_.ok()) return modelFailure_;
      break;
    case ModelLoading::kAtFirstSolve:
      if (!model_) {
        Status s;
        try {
          s = loadModelNow();
        } catch (const std::bad_alloc&) {
          s = Status::Unavailable("there is not enough memory for the language model");
        }
        if (!s.ok()) return s;
      }
      break;
  }
  *model = model_.get();
  return {};
}

Status Engine::lend(bool ranked, SolveResources* resources) {
  SolveResources lent;
  lent.tables = &tables_;
  textTables_.lendTo(&lent);
  lent.threads = threads_.get();
  if (ranked) {
    if (Status s = model(&lent.model); !s.ok()) return s;
    MutexLock lock(modelMutex_);
    lent.association = association_.get();
    lent.sentence = sentenceJudge();
  }
  *resources = lent;
  return {};
}

}  // namespace qb
