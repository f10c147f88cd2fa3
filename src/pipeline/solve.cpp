#include "pipeline/solve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "base/watch.h"
#include "pipeline/key_search.h"
#include "pipeline/name_tier.h"
#include "pipeline/wider_search.h"
#include "ranking/close_calls.h"
#include "ranking/deferred_ranker.h"
#include "ranking/ranked_words.h"
#include "ranking/sentence_candidates.h"
#include "ranking/sentence_settle.h"
#include "ranking/stopper.h"
#include "search/best_keys.h"
#include "words/cipher_words.h"

namespace qb {

namespace {

using Clock = std::chrono::steady_clock;

// Counts the keys on their way to another sink.
class Counting : public KeySink {
 public:
  explicit Counting(KeySink& next) : next_(next) {}
  void take(const KeyBatch& batch) override {
    keys_ += batch.size();
    next_.take(batch);
  }
  [[nodiscard]] uint64_t keys() const { return keys_; }

 private:
  KeySink& next_;
  uint64_t keys_ = 0;
};

// The wider searches for ranking are left out after a search that found
// this many keys: there is plenty to rank, and they would take long.
constexpr uint64_t kEnoughKeys = 1'000'000;

// The bound of each search with a wider share, and of the search of the
// quotation without its attribution, in steps (as the wider searches count
// them).
constexpr uint64_t kWiderShareSteps = 20'000;
constexpr uint64_t kAttributionFreeSteps = 20'000;

// How many of the ranker's likeliest decodings are looked through for
// variants of the first (sentence_candidates.h): its whole pool.
constexpr size_t kCandidatePool = 128;

// A sure verdict is put to the sentence model only in a text of at most
// this many characters: past it, reading the text costs more than a close
// call may. Chosen by measuring right first with the sentence model
// (bench/cli_accuracy.cpp) and the time of the longest texts asked about.
constexpr size_t kLongestSureAsked = 160;

// The ranking settled again by the sentence model, in place of `settled`;
// what ordered each decoding, the sum of both models' scores. On a close
// call the model reads the ranker's likeliest decodings and the variants of
// the first; on a sure one, only the first's spellings of its unknown words
// besides the likeliest. Where a variant wins, the model reads its own
// spellings of its unknown words too, so that a name with two letters no
// list knows is spelled one letter at a time. Those it reads do not depend
// on `top`, so that the first N of a longer list are the list of N: where
// more are asked for, the ranker's next follow in its order, each ranked no
// higher than the one before it. All of these reads share one token tree,
// kept for this solve alone, and stay within one total of characters
// (CandidateWeights::total): the spellings take what the candidates left
// of it, and the ranker's next are read while it lasts.
std::vector<double> settleBySentence(const Ranker& ranker, TextScorer& scorer,
                                     std::string_view upperText, const SentenceJudge& judge,
                                     size_t top, Settled& settled) {
  CandidateWeights weights;
  weights.first = judge.weights.decodings;
  if (!settled.close) {
    weights.letters = 0;
    weights.first = 1;
  }
  std::vector<RankedDecoding> candidates = sentenceCandidates(
      ranker.best(std::max(weights.first, kCandidatePool)), scorer, upperText, weights);
  // The texts read, and the characters of the total still to read.
  std::set<std::string> read;
  std::vector<std::string> readInOrder;
  double left = weights.total;
  const auto readOne = [&](const std::string& text) {
    left -= static_cast<double>(charactersPast(text, readInOrder));
    readInOrder.push_back(text);
  };
  for (const RankedDecoding& c : candidates) {
    read.insert(c.text);
    readOne(c.text);
  }
  SentenceReader reader(*judge.model);
  SentenceWeights all = judge.weights;
  all.decodings = candidates.size();
  const std::string rankersFirst = candidates.empty() ? std::string() : candidates[0].text;
  SentenceSettled again = settleBySentence(std::move(candidates), reader, all, SIZE_MAX);
  if (!again.decodings.empty() && again.decodings[0].text != rankersFirst) {
    CandidateWeights spellings;
    spellings.first = 1;
    spellings.letters = 0;
    spellings.most = std::min(spellings.most, left);
    std::vector<RankedDecoding> fresh;
    for (RankedDecoding& d :
         sentenceCandidates({again.decodings[0]}, scorer, upperText, spellings)) {
      if (read.insert(d.text).second) fresh.push_back(std::move(d));
    }
    std::vector<std::string> texts;
    for (const RankedDecoding& d : fresh) {
      texts.push_back(d.text);
      readOne(d.text);
    }
    if (!texts.empty()) {
      addToSettled(again, std::move(fresh), readBySentence(reader, texts, judge.weights.casing),
                   judge.weights);
    }
  }
  if (again.decodings.size() > top) {
    again.decodings.resize(top);
    again.sums.resize(top);
  }
  if (again.decodings.size() < top) {
    // Read while the total allows, in the ranker's order; past it, the
    // rest rank as the last read.
    std::vector<RankedDecoding> more;
    for (RankedDecoding& d : ranker.best(top)) {
      if (read.count(d.text) == 0) more.push_back(std::move(d));
    }
    std::vector<std::string> texts;
    for (const RankedDecoding& d : more) {
      if (static_cast<double>(charactersPast(d.text, readInOrder)) > left) break;
      texts.push_back(d.text);
      readOne(d.text);
    }
    const std::vector<double> sentence = readBySentence(reader, texts, judge.weights.casing);
    for (size_t i = 0; i < more.size() && again.decodings.size() < top; ++i) {
      double sum = more[i].score;
      if (i < sentence.size()) sum += judge.weights.weight * sentence[i];
      if (!again.sums.empty()) sum = std::min(sum, again.sums.back());
      again.decodings.push_back(std::move(more[i]));
      again.sums.push_back(sum);
    }
  }
  settled.decodings.clear();
  for (RankedDecoding& d : again.decodings)
    settled.decodings.push_back({std::move(d), std::nullopt});
  settled.margin = again.margin;
  settled.close = again.close;
  return std::move(again.sums);
}

}  // namespace

std::string answerMethodText(const SolveResult& result) {
  switch (result.method) {
    case AnswerMethod::kSearch:
      return "";
    case AnswerMethod::kWiderShare:
      return "no key fitted within the skip share; found with " +
             std::to_string(static_cast<int>(std::lround(result.skipUsed * 100))) +
             "% of the words unmatched";
    case AnswerMethod::kClimb:
      return "no key fitted the words; the likeliest key the letters climb to";
  }
  return "";
}

std::vector<Solution> rankedSolutions(const Ranker& ranker) {
  std::vector<Solution> solutions;
  for (RankedDecoding& d : ranker.best()) {
    solutions.push_back({std::move(d.text), std::move(d.key), d.score});
  }
  return solutions;
}

SolveResult solve(std::string_view cryptogram, const SolveOptions& options,
                  const SolveResources& resources) {
  const WordTables& tables = *resources.tables;
  const LanguageModel* model = resources.model;
  const Clock::time_point start = Clock::now();
  SolveResult result;
  Watch watch;
  watch.start();
  // The ranked path reads names and initials; the search's order lists
  // exactly the keys the console finds.
  const bool ranked = options.order == SolveOrder::kLikely;
  RankedWords words = parseForSearch(cryptogram, tables, ranked ? resources.names : nullptr);
  const std::unique_ptr<CipherWords>& parsed = words.words;
  if (parsed->order.empty()) return result;  // no word, so no decoding

  PreparedCandidates prepared;
  const KeySearch search(parsed->order, options.skipFraction, options.known, &prepared);
  result.skipUsed = options.skipFraction;
  // The model may still be loading: the search goes on meanwhile.
  std::unique_ptr<DeferredRanker> ranking;
  // Else the first keys of the best score, as the console would list them;
  // so few never outgrow memory.
  std::unique_ptr<BestKeys> fewest;
  KeySink* sink;
  if (options.order == SolveOrder::kLikely) {
    ranking = std::make_unique<DeferredRanker>(*model, *resources.names, parsed->upper, options.top,
                                               &tables.words);
    sink = ranking.get();
  } else {
    fewest = std::make_unique<BestKeys>(parsed->upper, SIZE_MAX, options.top);
    sink = fewest.get();
  }
  Counting counting(*sink);

  SearchControl control;
  control.helperThread = options.helperThread;
  control.threads = resources.threads;
  auto report = [&](bool searched) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    options.progress(
        SolveProgress{counting.keys(), millis, ranking ? ranking->ranker() : nullptr, searched});
  };
  if (options.progress) control.progress = [&](const SearchProgress&) { report(false); };
  const Clock::time_point deadline =
      options.timeLimit ? start + *options.timeLimit : Clock::time_point::max();
  Stopper stopper(options.cancel, deadline);
  bool stopped;
  {
    std::atomic<bool> stop{false};
    const Stopper::Target target(stopper, &stop);
    control.cancel = &stop;
    stopped = search.run(counting, control) == SearchResult::kCancelled;
  }
  Ranker* ranker = nullptr;
  if (ranking) {
    if (Status loaded = ranking->finish(&ranker); !loaded.ok()) {
      SolveResult failed;
      failed.status = std::move(loaded);
      return failed;
    }
  }
  // A search of `searched` with this share, on one thread, stopped after
  // `steps` steps; whether the ranker holds a decoding after it.
  auto bounded = [&](std::span<const Word* const> searched, double share, uint64_t steps) {
    const KeySearch wider(searched, share, options.known, &prepared);
    std::atomic<bool> stop{false};
    const Stopper::Target target(stopper, &stop);
    SearchControl one = control;
    one.cancel = &stop;
    one.helperThread = false;
    one.progress = [&](const SearchProgress& p) {
      if (p.steps >= steps) stop = true;
    };
    ranker->startSearch();
    wider.run(counting, one);
    stopped = stopper.fired();
    return !ranker->best(1).empty();
  };
  if (ranker && !stopped && !words.quotation.empty()) {
    // The quotation alone, its attribution left to the ranking: for a name
    // that no list has. Not where the whole text's likeliest decoding reads
    // its quotation in real words already: the search would only add
    // readings of the name, at the cost of a search with name candidates.
    const std::vector<RankedDecoding> best = ranker->best(1);
    if (best.empty() ||
        quotationDoubtful(*model, ranker->names(), parsed->upper, &tables.words, best.front())) {
      bounded(words.quotation, options.skipFraction, kAttributionFreeSteps);
    }
  }
  if (ranker && options.widen && !stopped && counting.keys() < kEnoughKeys &&
      search.skipBudget() >= 0) {
    std::function<void()> starting;
    if (options.progress) starting = [&] { report(true); };
    const WiderOutcome wider =
        searchWider({*parsed, search.skipBudget(), counting.keys() > 0, options.known, prepared,
                     counting, *ranker, *model, &tables.words, stopper, control, starting});
    stopped = wider.stopped;
    result.widerSteps = wider.steps;
  }
  if (ranker && options.widen && !stopped && ranker->best(1).empty()) {
    // Nothing fitted: wider shares, one after another, until one finds a key.
    for (double share = options.skipFraction + kWiderShareStep; !stopped;
         share += kWiderShareStep) {
      share = std::min(share, 1.0);
      if (bounded(parsed->order, share, kWiderShareSteps)) {
        result.method = AnswerMethod::kWiderShare;
        result.skipUsed = share;
        break;
      }
      if (share >= 1.0) break;
    }
  }
  if (ranker && options.widen && !stopped && result.method == AnswerMethod::kSearch) {
    stopped = searchNameTier({*parsed, tables, options.skipFraction, options.known, counting,
                              *ranker, *model, stopper, control})
                  .stopped;
  }
  watch.stop();

  result.millis = watch.getTime();
  result.keys = counting.keys();
  result.complete = !stopped;
  result.cancelled = !result.complete && options.cancel && options.cancel->load();
  if (ranker) {
    Settled settled = settleCloseCalls(ranker->best(std::max(options.top, kCloseCallDecodings)),
                                       resources.association, options.top);
    std::vector<double> sums;  // what ordered the decodings, where the sentence model did
    // A sure verdict is put to the sentence model too where a letter of the
    // first decoding is held only by words that neither the word model nor
    // the dictionary knows: the 3-gram cannot tell how to spell a name it
    // does not know.
    std::optional<TextScorer> scorer;
    bool ask = false;
    if (resources.sentence && !settled.decodings.empty()) {
      scorer.emplace(*model, ranker->names(), parsed->upper, &tables.words);
      const std::string& first = settled.decodings[0].decoding.text;
      ask = settled.close || (first.size() <= kLongestSureAsked &&
                              hasUnknownWordLetters(settled.decodings[0].decoding, *scorer));
    }
    if (ask) {
      // A sentence model put off until a close call needed it, and that
      // cannot be had now, fails the solve as a model that failed to load.
      if (Status ready = resources.sentence->model->ready(); !ready.ok()) {
        result.status = std::move(ready);
        return result;
      }
      sums = settleBySentence(*ranker, *scorer, parsed->upper, *resources.sentence, options.top,
                              settled);
      result.sentenceModel = resources.sentence->model->name();
    }
    for (size_t i = 0; i < settled.decodings.size(); ++i) {
      SettledDecoding& s = settled.decodings[i];
      const double rank = i < sums.size() ? sums[i]
                                          : s.decoding.score + CloseCallWeights{}.weight *
                                                                   s.association.value_or(0);
      result.solutions.push_back(
          {std::move(s.decoding.text), std::move(s.decoding.key), s.decoding.score, rank});
    }
    if (!result.solutions.empty()) result.confidence = Confidence{settled.margin, settled.close};
  } else {
    fewest->forEachBest([&](const KeyBatch& batch) {
      for (size_t i = 0; i < batch.size() && result.solutions.size() < options.top; ++i) {
        const Key key = batch.key(i);
        result.solutions.push_back(
            {solutionText(parsed->upper, key.getKey()), keyText(key.getKey()), std::nullopt});
      }
      return result.solutions.size() < options.top;
    });
  }
  return result;
}

}  // namespace qb
