/*
 * Runs one key search over a cryptogram and returns its decodings with the figures of the run.
 * Keys pass from the search through a counting sink into one of two collectors: the ranker, or a
 * list of the keys that share the best score. With a time limit, a second thread raises the stop
 * flag handed to the search, and it is joined before the collector is read.
 */
#include "rank/solve.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "solver/best_keys.h"
#include "solver/cracking_run.h"
#include "solver/decryption.h"
#include "timing/watch.h"

namespace qb {

namespace {

using Clock = std::chrono::steady_clock;

// Counts the keys on their way to another sink.
class Counting : public KeySink {
 public:
  explicit Counting(KeySink& next) : next_(next) {}
  void take(const KeyBatch& batch) override {
    // Each key of the batch counts, even those the next sink drops.
    keys_ += batch.size();
    next_.take(batch);
  }
  [[nodiscard]] uint64_t keys() const { return keys_; }

 private:
  KeySink& next_;
  uint64_t keys_ = 0;
};

// The first keys of the best score, as the console would list them.
class FewestUndecided : public KeySink {
 public:
  FewestUndecided(std::string_view upper, size_t top) : scorer_(upper), top_(top) {}

  void take(const KeyBatch& batch) override {
    const int score = scorer_.scoreOf(batch);
    // One score stands for the whole batch. With best_ at 5, a batch of 4 is dropped, one of 5
    // adds keys while fewer than top_ are held, and one of 7 empties the list first.
    if (score < best_) return;
    if (score > best_) {
      best_ = score;
      keys_.clear();
    }
    for (size_t i = 0; i < batch.size() && keys_.size() < top_; ++i) {
      keys_.push_back(batch.key(i).getKey());
    }
  }

  [[nodiscard]] const std::vector<Key::Table>& keys() const { return keys_; }

 private:
  const KeyScorer scorer_;
  const size_t top_;
  int best_ = -1;
  std::vector<Key::Table> keys_;
};

// Raises `stop` once the deadline has passed or `cancel` is raised. A
// thread of its own does it: the searching thread may be waiting on its
// helper, and must still be stopped on time.
class Stopper {
 public:
  Stopper(std::atomic<bool>& stop, const std::atomic<bool>* cancel, Clock::time_point deadline)
      : stop_(stop), cancel_(cancel), deadline_(deadline), thread_([this] { watch(); }) {}
  ~Stopper() {
    {
      // Set under the mutex, so the change cannot fall between the watcher's test and its wait;
      // the notification would then be lost and the join would last until the wait ran out.
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Stopper(const Stopper&) = delete;
  Stopper& operator=(const Stopper&) = delete;

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!finished_) {
      if (Clock::now() >= deadline_ || (cancel_ && cancel_->load(std::memory_order_relaxed))) {
        stop_ = true;
        return;
      }
      // Often enough to notice a cancel flag that nothing signals.
      changed_.wait_until(lock, std::min(deadline_, Clock::now() + std::chrono::milliseconds(10)));
    }
  }

  std::atomic<bool>& stop_;
  const std::atomic<bool>* cancel_;
  const Clock::time_point deadline_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace

std::vector<Solution> rankedSolutions(const Ranker& ranker) {
  std::vector<Solution> solutions;
  // The list from best() is a temporary that lives as long as the loop, so its strings can be
  // moved out without touching the ranker.
  for (RankedDecoding& d : ranker.best()) {
    solutions.push_back({std::move(d.text), std::move(d.key), d.score});
  }
  return solutions;
}

// REQUIRES: model is not null when the order is kLikely, as it is dereferenced then.
SolveResult solve(std::string_view cryptogram, const WordTables& tables, const LanguageModel* model,
                  const SolveOptions& options) {
  const Clock::time_point start = Clock::now();
  SolveResult result;
  Watch watch;
  watch.start();
  const std::unique_ptr<CipherWords> parsed =
      parseCryptogram(cryptogram, tables.words, tables.contractionWords);
  if (parsed->order.empty()) return result;  // no word, so no decoding

  const Decryption decryption(parsed->order, options.skipFraction, options.known);
  std::unique_ptr<Ranker> ranker;
  std::unique_ptr<FewestUndecided> fewest;
  KeySink* sink;
  if (options.order == SolveOrder::kLikely) {
    ranker = std::make_unique<Ranker>(*model, parsed->upper, options.top);
    sink = ranker.get();
  } else {
    fewest = std::make_unique<FewestUndecided>(parsed->upper, options.top);
    sink = fewest.get();
  }
  Counting counting(*sink);

  SearchControl control;
  control.helperThread = options.helperThread;
  control.cancel = options.cancel;
  // Declared before the stopper, so that it outlives the thread that writes to it.
  std::atomic<bool> stop{false};
  std::optional<Stopper> stopper;
  if (options.timeLimit) {
    // The search is now given this flag alone; the caller's cancel flag reaches it through the
    // stopper.
    control.cancel = &stop;
    stopper.emplace(stop, options.cancel, start + *options.timeLimit);
  }
  if (options.progress) {
    control.progress = [&](const SearchProgress& p) {
      const auto millis =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      options.progress(SolveProgress{p.keysFound, millis, ranker.get()});
    };
  }
  const SearchResult searched = decryption.decrypt(counting, control);
  stopper.reset();
  watch.stop();

  result.millis = watch.getTime();
  result.keys = counting.keys();
  result.complete = searched != SearchResult::kCancelled;
  // A search that only ran out of time is incomplete but not cancelled; the caller's flag tells
  // the two apart.
  result.cancelled = !result.complete && options.cancel && options.cancel->load();
  if (ranker) {
    result.solutions = rankedSolutions(*ranker);
  } else {
    for (const Key::Table& key : fewest->keys()) {
      result.solutions.push_back({solutionText(parsed->upper, key), keyText(key), std::nullopt});
    }
  }
  return result;
}

}  // namespace qb
