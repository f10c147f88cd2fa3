// The cracking run: one cryptogram from its text to its report.
//
// The text is parsed into cipher words (see cipher_words.h), which are
// searched in ascending order of their number of candidates (ties in input
// order). Every key found
// is scored by how few letters of the text it leaves undecided; the report
// gives the number of keys, the decodings of the best-scoring bucket in
// search order, and the time from parsing to the end of the search.
//
// The run never prints: it tells a listener what happened, in order
// (search/crack_listener.h).
#ifndef QB_PIPELINE_CRACKING_RUN_H_
#define QB_PIPELINE_CRACKING_RUN_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "search/crack_listener.h"
#include "search/key.h"
#include "words/word_table.h"

namespace qb {

enum class CrackOutcome { kSolved, kNoSolution, kInterrupted };

struct CrackSettings {
  double percentCanSkip = 0.1;
  // Letters known beforehand, which every key keeps (see Decryption).
  Key::Table known{};
  // When set, the run stops at the next check and reports interrupted().
  const std::atomic<bool>* cancel = nullptr;
  // Whether a long search may use a second thread.
  bool helperThread = true;
  // Memory allowed for holding the best keys; past it they are found again
  // by a second search instead.
  size_t bestKeysMemory = size_t{128} << 20;
};

// REQUIRES: the tables outlive the call.
CrackOutcome crackCryptogram(std::string_view text, const WordTable& words,
                             const WordTable& contractionWords, const CrackSettings& settings,
                             CrackListener& listener);

}  // namespace qb

#endif  // QB_PIPELINE_CRACKING_RUN_H_
