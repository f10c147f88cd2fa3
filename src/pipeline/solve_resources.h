// What a solve reads but does not own: the loaded word tables and models,
// and the threads it may borrow. An engine lends them; a test can make them
// from small lists and fakes. Each must outlive the solves that use it.
#ifndef QB_PIPELINE_SOLVE_RESOURCES_H_
#define QB_PIPELINE_SOLVE_RESOURCES_H_

namespace qb {

template <typename T>
class Lazy;  // base/lazy.h
struct WordTables;
class NameList;
class WordSegmenter;
class LetterQuadgrams;
class LanguageModel;
class Association;
struct SentenceJudge;
class ThreadBudget;

struct SolveResources {
  const WordTables* tables = nullptr;  // REQUIRES: not null
  // The English model that ranks; null where nothing is ranked (the console).
  // It may still be loading: a solve waits for it only once it has keys.
  const LanguageModel* model = nullptr;
  // Settles a ranked solve's close calls by the whole sentence; null: the
  // 3-gram scores alone decide.
  const Association* association = nullptr;
  // Settles them by a sentence model as well; null: without one.
  const SentenceJudge* sentence = nullptr;
  // The names list of a ranked solve, read at its first use. REQUIRES: not
  // null where a model is.
  const Lazy<NameList>* names = nullptr;
  // The reading without word breaks, made at its first use. REQUIRES: not
  // null where a model is.
  const Lazy<WordSegmenter>* segmenter = nullptr;
  const Lazy<LetterQuadgrams>* quadgrams = nullptr;
  // When set, a solve's helper thread runs only if this has one to spare.
  ThreadBudget* threads = nullptr;
};

}  // namespace qb

#endif  // QB_PIPELINE_SOLVE_RESOURCES_H_
