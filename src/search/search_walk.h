// The walk of the key search: depth first over the words in their order,
// one frame per level, trying each agreeing candidate of a word in order,
// skipping the word when none of them leads to a key, and handing every key
// reached to the sink.
//
// A frame holds the key and the skips of its path and the candidate sets of
// the words it follows (its window) in the arena. A step to a child narrows
// those sets by the letters the chosen candidate decides; the pruning checks
// then may cut the child before it is walked. The last word needs no frame:
// its agreeing candidates extend the key into a whole batch of keys at once.
// Nor do the words left when they share no undecided letter or few of them
// bring letters of their own: their keys are walked over plain candidate
// lists (search_tail.cpp), skips and all.
// The walk keeps its stack in a vector, so a long cryptogram never recurses
// deeply.
#ifndef QB_SEARCH_SEARCH_WALK_H_
#define QB_SEARCH_SEARCH_WALK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "search/candidate_arena.h"
#include "search/decryption.h"
#include "search/pruning.h"
#include "search/search_word.h"

namespace qb {

class HelperTeam;

class SearchWalk {
 public:
  // The most words a tail (search_tail.cpp) may have.
  static constexpr int kLongestTail = 32;

  // REQUIRES: budget is the largest number of words a key may skip, or -1;
  // the words, the sink and the control outlive the walk. With a team, the
  // walk shares out the candidates of its first frames through it.
  SearchWalk(const std::vector<SearchWord>& words, int budget, KeySink& sink,
             const SearchControl& control, HelperTeam* team);

  // Walks the whole search from `start`. REQUIRES: start is one-to-one.
  SearchResult run(const Key::Table& start);
  // Steps walked so far (SearchProgress::steps).
  [[nodiscard]] uint64_t steps() const { return steps_; }

  // For the team. A walk of its own whose only frame is a copy of frame
  // `frame` of this one, handing its keys to `sink`.
  [[nodiscard]] std::unique_ptr<SearchWalk> copyFrame(size_t frame, KeySink& sink,
                                                      const SearchControl& control) const;
  // The keys under one candidate of frame `frame`, which must be the top
  // frame; kFound when there were any.
  SearchResult subtree(size_t frame, size_t candidate);
  // The same, handing its keys to `sink` instead, as if another walk
  // searched it.
  SearchResult subtreeInto(size_t frame, size_t candidate, KeySink& sink);
  void setSink(KeySink& sink) { sink_ = &sink; }
  // Hands on keys that another walk found for this one; false once the
  // search is cancelled (the batch is then dropped).
  bool handOn(const KeyBatch& batch);
  // Between steps: false when the search is to stop.
  bool checkIn() {
    if (cancelled()) return false;
    return (++steps_ & 255) != 0 || checkInNow();
  }
  // Counts one more candidate of frame `frame` as tried.
  void countTried(size_t frame) { ++stack_[frame].tried; }

 private:
  struct Frame {
    int word = 0;
    int skips = 0;
    Key::Table key{};
    uint32_t used = 0;  // plain letters taken
    // The sets of the words from `word` to `windowEnd` are arena
    // [setBase ...], one per word in order.
    size_t setBase = 0;
    int windowEnd = 0;
    CandidateArena::Marks marks;  // arena sizes before this frame
    size_t cursor = 0;            // where the next candidate is looked for
    size_t tried = 0;
    bool iterating = false;
    bool found = false;
    bool shared = false;  // the rest of its candidates went to the team
  };

  CandidateArena::Set& setOf(const Frame& f, int j) {
    return arena_[f.setBase + static_cast<size_t>(j - f.word)];
  }
  size_t setEnd(const Frame& f) const {
    return f.setBase + static_cast<size_t>(f.windowEnd - f.word + 1);
  }
  int chooseWindowEnd(int from) const;
  // Every 256 steps: the helper's turn and the progress report.
  bool checkInNow();
  bool cancelled() const {
    return control_.cancel && control_.cancel->load(std::memory_order_relaxed);
  }

  bool skipWord(Frame* f);
  // The next candidate of the frame's word at or after its cursor, or
  // SIZE_MAX; moves the cursor past it.
  size_t nextCandidate(Frame* f) const;
  bool pushChild(Frame& parent, size_t candidate);
  // The keys that choosing `candidate` at the next-to-last word yields,
  // handed on at once: the last word only extends the key, so it needs no
  // frame. Returns whether there were any.
  bool emitThroughLastWord(const Frame& parent, size_t candidate);
  // Hands on the keys of `key` extended by each chosen candidate of `last`,
  // or `key` alone when there is no last word.
  void emit(const Key::Table& key, const SearchWord* last, std::span<const uint32_t> chosen);
  // Whether the frame starts a tail (search_tail.cpp): the words from its
  // own on share no undecided letter or few of them bring letters of their
  // own. Notes which letters each brings.
  bool startsTail(const Frame& f);
  // Notes which words of the tail from `from` on repeat an earlier one
  // from `from` on.
  void noteRepeats(int from);
  // Hands on every key of such a tail, in the order the walk would.
  SearchResult walkTail(const Frame& f);
  // The tail's choices for `word` and the words after it, whose candidates
  // are the runs from tailRuns_[runs], given the plain letters `taken` by
  // the tail's choices above; false when cancelled.
  bool walkTailLevel(int word, size_t runs, uint32_t taken, Key::Table* key, bool* found);
  // Appends the run's candidates to tail_ in buckets by the plain letter
  // they give the first letter of `shared`; the buckets' place in
  // tailBuckets_.
  size_t bucketRun(std::pair<size_t, size_t> run, const SearchWord& later, uint32_t shared);
  // Buckets the candidates of each word after `word` that holds a letter of
  // `fresh` (bucketRun), the start of word + i's in (*buckets)[i]; with
  // `passCopies`, not those of the words that repeat `word`.
  void bucketLater(int word, size_t runs, uint32_t fresh, bool passCopies,
                   std::array<size_t, kLongestTail>* buckets);
  // The bucket of those whose shared letter agrees with the candidate.
  [[nodiscard]] std::pair<size_t, size_t> bucketOf(size_t buckets, const SearchWord& chosen,
                                                   size_t candidate, uint32_t shared) const;
  // Puts in chosen_ the candidates of `run` that hold none of the plain
  // letters `taken`.
  void chooseFree(std::pair<size_t, size_t> run, uint32_t taken);
  // The same for an independent tail while words may still be skipped
  // (`skips` of them so far).
  bool walkSkippingLevel(int word, int skips, uint32_t taken, Key::Table* key, bool* found);
  // The same for a tail whose words share letters, the cipher letters in
  // `decided` being decided so far: a skipped word decides none, so each
  // word's letters of its own depend on the path. Once no word may be
  // skipped any more, goes on as walkTailLevel.
  bool walkSharingLevel(int word, size_t runs, int skips, uint32_t taken, uint32_t decided,
                        Key::Table* key, bool* found);
  // walkTailLevel from `word` on, after skips used up the budget: works out
  // again which letters each word decides first and which words repeat
  // one from `word` on.
  bool walkTailAfterSkips(int word, size_t runs, uint32_t taken, uint32_t decided, Key::Table* key,
                          bool* found);
  // The same for the last two words, but for words said again between.
  bool walkTailPair(int word, size_t runs, uint32_t taken, Key::Table* key, bool* found);
  // walkTailPair when the last word repeats `word`: one batch for all the
  // candidates of `run`, where lastRun holds the last word's.
  bool walkTailCopy(int word, std::pair<size_t, size_t> run, std::pair<size_t, size_t> lastRun,
                    uint32_t taken, Key::Table* key, bool* found);
  // Starts iterating the top frame's candidates; false when cancelled.
  bool startCandidates();
  // Whether to share the rest of the top frame's candidates now.
  bool mayShare(const Frame& f) const;
  // Tries the rest of the top frame's candidates together with the team's
  // helper, if there are two or more; false when cancelled.
  bool shareRest();
  // Runs the frames on the stack until only `floor` are left; the result of
  // the last frame that ended.
  SearchResult walk(size_t floor);

  const std::vector<SearchWord>& words_;
  const int n_;
  const int budget_;
  KeySink* sink_;
  const SearchControl& control_;
  HelperTeam* team_;
  CandidateArena arena_;
  Pruning pruning_;
  std::deque<Frame> stack_;  // a deque: a very deep search grows it without copying
  std::vector<uint32_t> chosen_;
  std::vector<size_t> candidates_;
  std::vector<std::pair<uint32_t, uint32_t>> tail_;  // candidate, plain letters it adds
  std::vector<std::pair<size_t, size_t>> tailRuns_;  // [begin, end) of tail_
  std::vector<uint32_t> tailFresh_;                  // cipher letters each tail word decides first
  std::vector<std::array<size_t, kLetters + 1>> tailBuckets_;  // where each plain letter's begin
  std::vector<int> tailCopyOf_;  // the earlier tail word each repeats, or -1
  int tailFirst_ = 0;            // the tail's first word
  int tailSkips_ = 0;            // words its frame skipped
  bool tailIndependent_ = false;
  // The word and decided letters that tailFresh_ and tailCopyOf_ were last
  // worked out for by walkTailAfterSkips; -1 when by startsTail.
  int tailHandedAt_ = -1;
  uint32_t tailHandedDecided_ = 0;
  uint64_t keysFound_ = 0;
  uint64_t steps_ = 0;
};

}  // namespace qb

#endif  // QB_SEARCH_SEARCH_WALK_H_
