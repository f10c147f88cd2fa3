#include "nobreaks/nobreak_search.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "base/mutex.h"

namespace qb {

namespace {

using Clock = std::chrono::steady_clock;

// Shaken climbs in a row that end no higher before a run ends.
constexpr int kShakes = 8;

// The best decodings met so far, shared by the climbing threads.
class Pool {
 public:
  Pool(size_t keep, int agreeing) : keep_(keep), agreeing_(agreeing) {}

  // Takes the end of a climb; true once enough climbs agree on the best.
  bool offer(const PlainOf& key, double score, std::vector<uint8_t> plain) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    ++climbs_;
    if (!best_.empty() && plain == best_.front().plain) {
      return ++agree_ >= agreeing_;
    }
    if (best_.empty() || score > best_.front().score) agree_ = 1;
    for (const NoBreakCandidate& c : best_) {
      if (c.plain == plain) return agree_ >= agreeing_;
    }
    if (best_.size() >= keep_ && score <= best_.back().score) return agree_ >= agreeing_;
    const auto at = std::find_if(best_.begin(), best_.end(),
                                 [&](const NoBreakCandidate& c) { return score > c.score; });
    best_.insert(at, NoBreakCandidate{key, score, std::move(plain)});
    if (best_.size() > keep_) best_.pop_back();
    return agree_ >= agreeing_;
  }

  void snapshot(std::vector<NoBreakCandidate>* best, uint64_t* climbs) EXCLUDES(mutex_) {
    MutexLock lock(mutex_);
    *best = best_;
    *climbs = climbs_;
  }

 private:
  const size_t keep_;
  const int agreeing_;
  Mutex mutex_;
  std::vector<NoBreakCandidate> best_ GUARDED_BY(mutex_);
  int agree_ GUARDED_BY(mutex_) = 0;
  uint64_t climbs_ GUARDED_BY(mutex_) = 0;
};

}  // namespace

NoBreakSearchOutcome searchWithoutBreaks(const LetterQuadgrams& letters, const WordSegmenter& words,
                                         const std::vector<uint8_t>& cipher,
                                         const NoBreakSearchSettings& settings) {
  Pool pool(settings.keep, settings.agreeing);
  std::atomic<bool> stop{false};
  std::atomic<bool> converged{false};
  Mutex mutex;  // with `changed`: wakes the wait below when the climbs agree
  std::condition_variable changed;

  auto work = [&](unsigned index) {
    std::mt19937_64 random(settings.seed * 0x9e3779b97f4a7c15ULL + index);
    KeyClimber climber(letters, words, cipher, settings.known, settings.wordWeight);
    std::uniform_int_distribution<int> swaps(2, 4);
    // Every thread offers at least one run, however soon the search is
    // stopped: a climb gives up at its first sweep's end once stopped.
    do {
      // A run: a climb from a random key, then climbs from that key shaken
      // a little, kept whenever they end higher, until kShakes in a row
      // do not.
      PlainOf key = climber.randomKey(random);
      double score = climber.climb(&key, random, &stop);
      for (int fails = 0; fails < kShakes && !stop.load(std::memory_order_relaxed);) {
        PlainOf next = climber.shaken(key, swaps(random), random);
        const double s = climber.climb(&next, random, &stop);
        if (s > score + 1e-9) {
          key = next;
          score = s;
          fails = 0;
        } else {
          ++fails;
        }
      }
      // A run cut short still offers what it reached: a search stopped
      // early has decodings all the same.
      if (pool.offer(key, score, climber.decode(key)) && !stop) {
        converged = true;
        {
          MutexLock lock(mutex);
          stop = true;
        }
        changed.notify_all();
      }
    } while (!stop.load(std::memory_order_relaxed));
  };
  std::vector<std::thread> threads;
  NoBreakSearchOutcome outcome;
  try {
    for (unsigned i = 0; i < settings.threads; ++i) threads.emplace_back(work, i);
  } catch (...) {
    stop = true;
    for (std::thread& t : threads) t.join();
    throw;
  }
  // The cancel flag is polled, so the waits are short.
  const auto poll = std::chrono::milliseconds(20);
  const auto tick = std::chrono::milliseconds(250);
  Clock::time_point nextProgress = Clock::now() + tick;
  {
    MutexLock lock(mutex);
    while (!stop) {
      const Clock::time_point now = Clock::now();
      if (now >= settings.deadline || (settings.cancel && settings.cancel->load())) {
        stop = true;
        break;
      }
      lock.waitUntil(changed, settings.deadline - now > poll ? now + poll : settings.deadline);
      if (stop || !settings.progress || Clock::now() < nextProgress) continue;
      nextProgress += tick;
      lock.unlock();
      NoBreakProgress progress;
      std::vector<NoBreakCandidate> best;
      pool.snapshot(&best, &progress.climbs);
      progress.best = &best;
      settings.progress(progress);
      lock.lock();
    }
  }
  for (std::thread& t : threads) t.join();
  pool.snapshot(&outcome.best, &outcome.climbs);
  outcome.converged = converged;
  return outcome;
}

}  // namespace qb
