// The search for the key of a cryptogram without word breaks: climbs
// (KeyClimber) from random keys on several threads, keeping the best
// decodings met, until enough climbs from random keys end at the same best
// decoding (the search has then most likely found the likeliest one), the
// deadline passes, or the cancel flag is raised.
//
// Memory is bounded by the kept decodings and one climber per thread,
// whatever the time allowed.
#ifndef QB_NOBREAKS_NOBREAK_SEARCH_H_
#define QB_NOBREAKS_NOBREAK_SEARCH_H_

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "nobreaks/key_climber.h"

namespace qb {

struct NoBreakCandidate {
  PlainOf key;
  double score;                // as the climber scores it
  std::vector<uint8_t> plain;  // the decoding, codes 0-25
};

struct NoBreakProgress {
  uint64_t climbs = 0;
  const std::vector<NoBreakCandidate>* best = nullptr;  // best first
};

struct NoBreakSearchSettings {
  std::array<int, 26> known;  // plain letter of each cipher letter, -1 if free
  double wordWeight = 1.0;    // see KeyClimber
  unsigned threads = 2;
  size_t keep = 16;  // decodings kept
  int agreeing = 3;  // climbs from random keys that must end at the best
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  const std::atomic<bool>* cancel = nullptr;
  uint64_t seed = 1;
  // Called from the calling thread about four times a second.
  std::function<void(const NoBreakProgress&)> progress;
};

struct NoBreakSearchOutcome {
  std::vector<NoBreakCandidate> best;  // best first, distinct decodings
  uint64_t climbs = 0;
  bool converged = false;  // ended because the climbs agreed
};

// REQUIRES: the models outlive the call; settings.threads >= 1.
NoBreakSearchOutcome searchWithoutBreaks(const LetterQuadgrams& letters, const WordSegmenter& words,
                                         const std::vector<uint8_t>& cipher,
                                         const NoBreakSearchSettings& settings);

}  // namespace qb

#endif  // QB_NOBREAKS_NOBREAK_SEARCH_H_
