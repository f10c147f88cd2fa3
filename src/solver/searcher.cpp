#include "solver/searcher.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "solver/one_to_one.h"

namespace qb {

namespace {

// How the search stays exact while it cuts:
//
// Agreement only shrinks as a path decides more letters. So a word without
// an agreeing candidate now will be skipped on every path below, and when
// those words and the skips already made exceed the budget, no key can come
// from here. When they use the budget up exactly, every other word must get
// a candidate on any path that yields a key; then the candidates that no
// consistent one-to-one choice for all those words can use are dropped
// (they would disagree with the key by the time their word is reached), and
// a small search in most-constrained-first order tells whether any choice
// exists at all. None of this changes which keys are found, or their order:
// it only avoids walking into branches that yield none.
// Keys found ahead of their turn, held in order until the keys before them
// have been handed on. Holds at most `limit` keys; past that it drops them
// and is marked full (the work is then done again in turn).
class HeldKeys : public KeySink {
 public:
  explicit HeldKeys(size_t limit) : limit_(limit) {}

  void take(const KeyBatch& batch) override {
    if (full_) return;
    keys_ += batch.size();
    if (keys_ > limit_) {
      full_ = true;
      held_.clear();
      return;
    }
    held_.add(batch);
  }
  bool full() const { return full_; }
  uint64_t keys() const { return keys_; }
  void handOn(KeySink& sink) const {
    held_.forEach([&sink](const KeyBatch& batch) {
      sink.take(batch);
      return true;
    });
  }

 private:
  const size_t limit_;
  uint64_t keys_ = 0;
  bool full_ = false;
  KeyBatchList held_;
};

class Searcher {
 public:
  Searcher(const std::vector<SearchWord>& words, int budget, KeySink& sink,
           const SearchControl& control)
      : words_(words),
        n_(static_cast<int>(words.size())),
        budget_(budget),
        sink_(&sink),
        control_(control),
        // A helper holds a whole second search state, which for a cryptogram
        // of hundreds of thousands of words is memory better kept.
        mayUseHelper_(control.helperThread && words.size() <= kMostWordsForHelper) {}

  SearchResult run(const Key::Table& start);

 private:
  using Pair = std::pair<int, int>;  // cipher letter, plain letter

  // A word's agreeing candidates, kept in one of the arenas. Dense: a bit
  // set, of which words [lo, hi) are stored from bits_[off] and all others
  // are zero. Sparse: the candidates' numbers in order, ids_[off + i] for i
  // in [lo, hi). Deep in the search sets get small, and a short list is
  // cheaper to test and narrow than a long, mostly empty bit set.
  struct Set {
    int word = 0;
    bool sparse = false;
    uint32_t lo = 0, hi = 0;
    size_t off = 0;
    bool empty() const { return lo == hi; }
  };

  // Arena sizes, to give back what a step added.
  struct Marks {
    size_t bits = 0, ids = 0, sets = 0;
  };

  // The state of one level of the search: the sets of the words from
  // `word` to `windowEnd` are sets_[setBase ...], one per word in order.
  struct Frame {
    int word = 0;
    int skips = 0;
    Key::Table key{};
    uint32_t used = 0;  // plain letters taken
    size_t setBase = 0;
    int windowEnd = 0;
    Marks marks;        // arena sizes before this frame
    size_t cursor = 0;  // where the next candidate is looked for
    size_t tried = 0;
    bool iterating = false;
    bool found = false;
  };

  // Whether a costly check is worth making at one depth: it is made while it
  // often cuts, and only now and then (to notice a change) where it seldom
  // does. Skipping a check never changes the result, only the time.
  class Valve {
   public:
    bool open() {
      if (calls_ < 64 || cuts_ * 8 >= calls_) return true;
      return (++passed_ & 63) == 0;
    }
    void record(bool cut) {
      ++calls_;
      cuts_ += cut ? 1 : 0;
      if (calls_ >= 4096) {  // weigh recent calls more
        calls_ /= 2;
        cuts_ /= 2;
      }
    }

   private:
    uint32_t calls_ = 0, cuts_ = 0, passed_ = 0;
  };
  struct Gate {
    Valve propagation, lookAhead, afterSkip;
  };
  static constexpr int kGates = 64;
  static constexpr size_t kMostWordsForHelper = 10000;

  Set& setOf(const Frame& f, int j) { return sets_[f.setBase + static_cast<size_t>(j - f.word)]; }
  size_t setEnd(const Frame& f) const {
    return f.setBase + static_cast<size_t>(f.windowEnd - f.word + 1);
  }
  int chooseWindowEnd(int from) const;
  Marks marks() const { return {bits_.size(), ids_.size(), sets_.size()}; }
  void truncate(const Marks& m) {
    bits_.resize(m.bits);
    ids_.resize(m.ids);
    sets_.resize(m.sets);
  }

  // Candidate sets.
  const CandidateSet& candidatesOf(const Set& set) const {
    return *words_[static_cast<size_t>(set.word)].set;
  }
  // Calls fn(candidate) in order until it returns true; whether it did.
  template <typename Fn>
  bool anyCandidate(const Set& set, Fn&& fn) const;
  size_t candidatesIn(const Set& set) const;
  // Whether candidate c of word w agrees with the new pairs of letters.
  static bool agrees(const SearchWord& w, size_t c, const Pair* pairs, size_t count);
  const Bits* narrowingMask(const SearchWord& w, Pair pair) const;
  void appendFresh(int j, const Key::Table& key, uint32_t used);
  void appendNarrowed(const Set& from, const Pair* pairs, size_t count);
  // Trims zero words at both ends of a dense set.
  void trim(Set* set) const;
  // For the dense set that ends the bit arena, stored from `start`: trims
  // it, and turns it into a list when it has become small.
  void settleLast(Set* set, size_t start);
  bool survives(const Set& set, const Pair* pairs, size_t count) const;
  int emptiesIn(size_t begin, size_t end) const;

  // The letters that choosing `candidate` for word w decides on top of key.
  size_t newPairs(const SearchWord& w, size_t candidate, Key::Table* key, uint32_t* used,
                  Pair* pairs) const;

  // out[k]: the plain letters that the set's candidates give distinct
  // letter k, for each k in `needed` (an undecided letter, which never takes
  // a plain letter in `used`).
  void letterMasks(const Set& set, uint32_t needed, uint32_t used, uint32_t* out) const;
  // Drops from the set the candidates that give some letter k a plain letter
  // in bad[k]. Returns whether it dropped any.
  bool dropCandidates(Set* set, const uint32_t* bad);
  bool propagate(const Key::Table& key, uint32_t used, size_t begin, size_t end);
  bool mayHaveKey(const Key::Table& key, uint32_t used, size_t begin, size_t end, int allowance);

  // Drops the candidates of the frame's word that would leave more later
  // words without an agreeing candidate than the budget allows, judged on
  // the letters they share: a later word must hold the same plain letters
  // in the same places. Worth it when many candidates are to be tried.
  void dropUnsupported(const Frame& f);
  bool skipWord(Frame* f);
  // The next candidate of the frame's word at or after its cursor, or
  // SIZE_MAX; moves the cursor past it.
  size_t nextCandidate(Frame* f) const;
  bool pushChild(Frame& parent, size_t candidate);
  // The keys that choosing `candidate` at the next-to-last word yields,
  // handed on at once: the last word only extends the key, so it needs no
  // frame. Returns whether there were any.
  bool emitThroughLastWord(const Frame& parent, size_t candidate);
  void emit(const Key::Table& key, const SearchWord* last, const Set* chosen);
  bool cancelled() const {
    return (control_.cancel && control_.cancel->load(std::memory_order_relaxed)) ||
           (abandoned_ && abandoned_->load(std::memory_order_relaxed));
  }
  // Between steps: false when the search is to stop; reports progress now
  // and then.
  bool checkIn();

  struct Team;
  // Starts the helper thread of the team, if it is time to.
  void startHelper();

  // Runs the frames on the stack until only `floor` are left; the result of
  // the last frame that ended.
  SearchResult walk(size_t floor);
  // The keys under one candidate of the bottom frame's word.
  SearchResult subtree(size_t candidate);
  // Tries every candidate of the bottom frame's word, in order, with a
  // second thread working ahead on later ones. Returns false when cancelled.
  bool tryCandidatesTogether();

  const std::vector<SearchWord>& words_;
  const int n_;
  const int budget_;
  KeySink* sink_;
  const SearchControl& control_;
  std::vector<Bits> bits_;
  std::vector<uint32_t> ids_;
  std::vector<Set> sets_;
  std::deque<Frame> stack_;  // a deque: a very deep search grows it without copying
  std::vector<uint32_t> chosen_;
  std::vector<uint32_t> masks_;
  std::vector<size_t> masksAt_;
  std::vector<char> stale_;
  std::array<Gate, kGates> gates_{};
  uint64_t keysFound_ = 0;
  uint64_t steps_ = 0;
  bool mayUseHelper_;
  Team* team_ = nullptr;  // while the bottom frame's candidates are tried together
  // A helper's own stop signal, raised when the searcher it helps moves on.
  const std::atomic<bool>* abandoned_ = nullptr;
  long lookAheadNodes_ = 0;
};

int Searcher::chooseWindowEnd(int from) const {
  // Follow every later word while the arenas are small; for very long
  // cryptograms follow only the next ones, to keep memory bounded.
  constexpr int kMaxWindow = 256;
  constexpr size_t kArenaBytes = size_t{8} << 20;
  const size_t arena =
      bits_.size() * sizeof(Bits) + ids_.size() * sizeof(uint32_t) + sets_.size() * sizeof(Set);
  if (arena > kArenaBytes) return from;
  return std::min(n_ - 1, from + kMaxWindow);
}

template <typename Fn>
bool Searcher::anyCandidate(const Set& set, Fn&& fn) const {
  // Indexes, not pointers: fn may grow the arenas.
  if (set.sparse) {
    for (uint32_t i = set.lo; i < set.hi; ++i) {
      if (fn(static_cast<size_t>(ids_[set.off + i]))) return true;
    }
    return false;
  }
  for (uint32_t v = set.lo; v < set.hi; ++v) {
    for (Bits b = bits_[set.off + (v - set.lo)]; b; b &= b - 1) {
      if (fn(static_cast<size_t>(v) * 64 + static_cast<size_t>(std::countr_zero(b)))) return true;
    }
  }
  return false;
}

size_t Searcher::candidatesIn(const Set& set) const {
  if (set.sparse) return set.hi - set.lo;
  size_t count = 0;
  for (uint32_t v = 0; v < set.hi - set.lo; ++v) {
    count += static_cast<size_t>(std::popcount(bits_[set.off + v]));
  }
  return count;
}

bool Searcher::agrees(const SearchWord& w, size_t c, const Pair* pairs, size_t count) {
  const CandidateSet& cs = *w.set;
  const uint8_t* plain = cs.plain.data() + c * static_cast<size_t>(cs.distinct);
  const uint32_t holds = cs.holds[c];
  for (size_t t = 0; t < count; ++t) {
    const auto [x, p] = pairs[t];
    const int k = w.slot[static_cast<size_t>(x)];
    if (k >= 0 ? plain[k] != p : ((holds >> p) & 1) != 0) return false;
  }
  return true;
}

const Bits* Searcher::narrowingMask(const SearchWord& w, Pair pair) const {
  // A letter of the word must take its plain letter; any other word may no
  // longer hold that plain letter at all.
  const int k = w.slot[static_cast<size_t>(pair.first)];
  return k >= 0 ? w.set->pairBits(k, pair.second) : w.set->withoutBits(pair.second);
}

void Searcher::trim(Set* set) const {
  const Bits* data = bits_.data() + set->off;
  const uint32_t from = set->lo;
  uint32_t lo = set->lo, hi = set->hi;
  while (hi > lo && data[hi - 1 - from] == 0) --hi;
  while (lo < hi && data[lo - from] == 0) ++lo;
  if (lo == hi) {
    set->lo = set->hi = 0;
    return;
  }
  set->off += lo - from;
  set->lo = lo;
  set->hi = hi;
}

void Searcher::settleLast(Set* set, size_t start) {
  trim(set);
  if (set->empty()) {
    bits_.resize(start);
    set->off = start;
    return;
  }
  const size_t span = set->hi - set->lo;
  const size_t count = candidatesIn(*set);
  if (count > 2 * span + 8) {
    bits_.resize(set->off + span);
    return;
  }
  Set list{set->word, true, 0, static_cast<uint32_t>(count), ids_.size()};
  anyCandidate(*set, [&](size_t c) {
    ids_.push_back(static_cast<uint32_t>(c));
    return false;
  });
  bits_.resize(start);
  *set = list;
}

void Searcher::appendFresh(int j, const Key::Table& key, uint32_t used) {
  const SearchWord& w = words_[static_cast<size_t>(j)];
  const CandidateSet& cs = *w.set;
  const size_t start = bits_.size();
  Set set{j, false, 0, static_cast<uint32_t>(cs.words), start};
  bits_.insert(bits_.end(), cs.all.begin(), cs.all.end());
  auto narrow = [&](const Bits* mask) {
    Bits* data = bits_.data() + set.off;
    for (uint32_t v = set.lo; v < set.hi; ++v) data[v - set.lo] &= mask[v];
    trim(&set);
  };
  // A decided letter of the word must decode as before; a used plain letter
  // that none of the word's letters decodes to may not appear at all.
  uint32_t takenHere = 0;
  for (size_t k = 0; k < w.letters.size() && !set.empty(); ++k) {
    const char plain = key[w.letters[k]];
    if (!isDecided(plain)) continue;
    takenHere |= 1u << (plain - 'A');
    narrow(cs.pairBits(static_cast<int>(k), plain - 'A'));
  }
  for (uint32_t rest = used & ~takenHere; rest && !set.empty(); rest &= rest - 1) {
    narrow(cs.withoutBits(std::countr_zero(rest)));
  }
  settleLast(&set, start);
  sets_.push_back(set);
}

void Searcher::appendNarrowed(const Set& from, const Pair* pairs, size_t count) {
  const SearchWord& w = words_[static_cast<size_t>(from.word)];
  if (from.empty()) {
    sets_.push_back(Set{from.word, false, 0, 0, bits_.size()});
    return;
  }
  if (from.sparse) {
    Set set{from.word, true, 0, 0, ids_.size()};
    for (uint32_t i = from.lo; i < from.hi; ++i) {
      const uint32_t c = ids_[from.off + i];
      if (agrees(w, c, pairs, count)) ids_.push_back(c);
    }
    set.hi = static_cast<uint32_t>(ids_.size() - set.off);
    sets_.push_back(set);
    return;
  }
  const size_t start = bits_.size();
  Set set{from.word, false, from.lo, from.hi, start};
  bits_.resize(start + (from.hi - from.lo));
  std::memcpy(bits_.data() + start, bits_.data() + from.off, (from.hi - from.lo) * sizeof(Bits));
  for (size_t t = 0; t < count && !set.empty(); ++t) {
    const Bits* mask = narrowingMask(w, pairs[t]);
    Bits* data = bits_.data() + set.off;
    for (uint32_t v = set.lo; v < set.hi; ++v) data[v - set.lo] &= mask[v];
    trim(&set);
  }
  settleLast(&set, start);
  sets_.push_back(set);
}

bool Searcher::survives(const Set& set, const Pair* pairs, size_t count) const {
  if (set.empty()) return false;
  const SearchWord& w = words_[static_cast<size_t>(set.word)];
  if (set.sparse) {
    for (uint32_t i = set.lo; i < set.hi; ++i) {
      if (agrees(w, ids_[set.off + i], pairs, count)) return true;
    }
    return false;
  }
  const Bits* masks[kLetters];
  for (size_t t = 0; t < count; ++t) masks[t] = narrowingMask(w, pairs[t]);
  const Bits* data = bits_.data() + set.off;
  for (uint32_t v = set.lo; v < set.hi; ++v) {
    Bits b = data[v - set.lo];
    for (size_t t = 0; t < count && b; ++t) b &= masks[t][v];
    if (b) return true;
  }
  return false;
}

int Searcher::emptiesIn(size_t begin, size_t end) const {
  int empties = 0;
  for (size_t s = begin; s < end; ++s) empties += sets_[s].empty() ? 1 : 0;
  return empties;
}

size_t Searcher::newPairs(const SearchWord& w, size_t candidate, Key::Table* key, uint32_t* used,
                          Pair* pairs) const {
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  size_t count = 0;
  for (size_t k = 0; k < d; ++k) {
    const int x = w.letters[k];
    if (isDecided((*key)[static_cast<size_t>(x)])) continue;
    const int p = cs.plain[candidate * d + k];
    (*key)[static_cast<size_t>(x)] = static_cast<char>('A' + p);
    *used |= 1u << p;
    pairs[count++] = {x, p};
  }
  return count;
}

void Searcher::letterMasks(const Set& set, uint32_t needed, uint32_t used, uint32_t* out) const {
  const CandidateSet& cs = candidatesOf(set);
  const size_t d = static_cast<size_t>(cs.distinct);
  std::fill(out, out + d, 0u);
  if (set.sparse || candidatesIn(set) <= size_t{8} * (set.hi - set.lo)) {
    // Few candidates: read their letters.
    anyCandidate(set, [&](size_t c) {
      const uint8_t* plain = cs.plain.data() + c * d;
      for (size_t k = 0; k < d; ++k) out[k] |= 1u << plain[k];
      return false;
    });
    return;
  }
  // Many: test each (letter, plain letter) set for a common candidate,
  // where both have any.
  const Bits* data = bits_.data() + set.off;
  for (uint32_t rest = needed; rest; rest &= rest - 1) {
    const int k = std::countr_zero(rest);
    for (uint32_t free = ~used & ((1u << kLetters) - 1); free; free &= free - 1) {
      const int p = std::countr_zero(free);
      const size_t pair = static_cast<size_t>(k) * kLetters + static_cast<size_t>(p);
      const Bits* mask = cs.byPair.data() + pair * cs.words;
      const uint32_t lo = std::max(set.lo, cs.pairRange[pair].first);
      const uint32_t hi = std::min(set.hi, cs.pairRange[pair].second);
      for (uint32_t v = lo; v < hi; ++v) {
        if (data[v - set.lo] & mask[v]) {
          out[k] |= 1u << p;
          break;
        }
      }
    }
  }
}

bool Searcher::dropCandidates(Set* set, const uint32_t* bad) {
  const CandidateSet& cs = candidatesOf(*set);
  const size_t d = static_cast<size_t>(cs.distinct);
  if (set->sparse) {
    uint32_t kept = set->lo;
    for (uint32_t i = set->lo; i < set->hi; ++i) {
      const uint32_t c = ids_[set->off + i];
      const uint8_t* plain = cs.plain.data() + c * d;
      bool keep = true;
      for (size_t k = 0; k < d && keep; ++k) keep = ((bad[k] >> plain[k]) & 1) == 0;
      if (keep) ids_[set->off + kept++] = c;
    }
    const bool dropped = kept != set->hi;
    set->hi = kept;
    if (set->empty()) set->lo = set->hi = 0;
    return dropped;
  }
  bool dropped = false;
  Bits* data = bits_.data() + set->off;
  for (size_t k = 0; k < d; ++k) {
    for (uint32_t b = bad[k]; b; b &= b - 1) {
      const Bits* mask = cs.pairBits(static_cast<int>(k), std::countr_zero(b));
      for (uint32_t v = set->lo; v < set->hi; ++v) data[v - set->lo] &= ~mask[v];
      dropped = true;
    }
  }
  if (dropped) trim(set);
  return dropped;
}

bool Searcher::propagate(const Key::Table& key, uint32_t used, size_t begin, size_t end) {
  // Every word with a set here must get one of its candidates. An undecided
  // cipher letter can then only take a plain letter that every such word
  // holding it allows, and the letters together must be one-to-one.
  // Candidates outside what is left cannot be chosen; repeated while that
  // narrows something.
  std::vector<size_t>& at = masksAt_;
  at.assign(end - begin + 1, 0);
  for (size_t s = begin; s < end; ++s) {
    at[s - begin + 1] = at[s - begin] + words_[static_cast<size_t>(sets_[s].word)].letters.size();
  }
  masks_.assign(at.back(), 0);
  stale_.assign(end - begin, 1);
  std::array<uint32_t, kLetters> bad;
  for (;;) {
    std::array<uint32_t, kLetters> domain;
    domain.fill((1u << kLetters) - 1);
    uint32_t present = 0;
    for (size_t s = begin; s < end; ++s) {
      const Set& set = sets_[s];
      if (set.empty()) continue;
      const SearchWord& w = words_[static_cast<size_t>(set.word)];
      uint32_t needed = 0;
      for (size_t k = 0; k < w.letters.size(); ++k) {
        if (!isDecided(key[w.letters[k]])) needed |= 1u << k;
      }
      if (needed == 0) continue;
      uint32_t* masks = masks_.data() + at[s - begin];
      if (stale_[s - begin]) letterMasks(set, needed, used, masks);
      stale_[s - begin] = 0;
      for (uint32_t rest = needed; rest; rest &= rest - 1) {
        const size_t k = static_cast<size_t>(std::countr_zero(rest));
        domain[w.letters[k]] &= masks[k];
        present |= 1u << w.letters[k];
      }
    }
    for (uint32_t rest = present; rest; rest &= rest - 1) {
      if (domain[static_cast<size_t>(std::countr_zero(rest))] == 0) return false;
    }
    if (!narrowToOneToOne(present, domain)) return false;
    bool changed = false;
    for (size_t s = begin; s < end; ++s) {
      Set& set = sets_[s];
      if (set.empty()) continue;
      const SearchWord& w = words_[static_cast<size_t>(set.word)];
      const uint32_t* masks = masks_.data() + at[s - begin];
      bool any = false;
      for (size_t k = 0; k < w.letters.size(); ++k) {
        const size_t x = w.letters[k];
        bad[k] = isDecided(key[x]) ? 0 : masks[k] & ~domain[x];
        any = any || bad[k] != 0;
      }
      if (!any || !dropCandidates(&set, bad.data())) continue;
      if (set.empty()) return false;
      stale_[s - begin] = 1;
      changed = true;
    }
    if (!changed) return true;
  }
}

bool Searcher::mayHaveKey(const Key::Table& key, uint32_t used, size_t begin, size_t end,
                          int allowance) {
  // Gives up (answering yes, which is always safe) when it grows large.
  constexpr long kLookAheadNodes = 4000;
  if (++lookAheadNodes_ > kLookAheadNodes || cancelled()) return true;
  // The most constrained word that still has a letter to decide.
  size_t pick = end, fewest = SIZE_MAX;
  for (size_t s = begin; s < end; ++s) {
    const Set& set = sets_[s];
    if (set.empty()) continue;
    const SearchWord& w = words_[static_cast<size_t>(set.word)];
    bool open = false;
    for (uint8_t x : w.letters) open = open || !isDecided(key[x]);
    if (!open) continue;
    const size_t count = candidatesIn(set);
    if (count < fewest) {
      fewest = count;
      pick = s;
    }
  }
  if (pick == end) return true;  // every word has a candidate that fits
  const Marks mark = marks();
  const Set chosen = sets_[pick];
  const SearchWord& w = words_[static_cast<size_t>(chosen.word)];
  const bool found = anyCandidate(chosen, [&](size_t candidate) {
    Key::Table childKey = key;
    uint32_t childUsed = used;
    Pair pairs[kLetters];
    const size_t count = newPairs(w, candidate, &childKey, &childUsed, pairs);
    int lost = 0;
    for (size_t s = begin; s < end && lost <= allowance; ++s) {
      if (s != pick && !sets_[s].empty() && !survives(sets_[s], pairs, count)) ++lost;
    }
    if (lost > allowance) return false;
    for (size_t s = begin; s < end; ++s) {
      if (s == pick || sets_[s].empty()) continue;
      const Set from = sets_[s];
      appendNarrowed(from, pairs, count);
      if (sets_.back().empty()) sets_.pop_back();
    }
    const int left = allowance - lost;
    const bool possible = (left > 0 || propagate(childKey, childUsed, mark.sets, sets_.size())) &&
                          mayHaveKey(childKey, childUsed, mark.sets, sets_.size(), left);
    truncate(mark);
    return possible;
  });
  if (found) return true;
  if (allowance == 0) return false;
  // Or the word is left out.
  for (size_t s = begin; s < end; ++s) {
    if (s == pick || sets_[s].empty()) continue;
    const Set from = sets_[s];
    appendNarrowed(from, nullptr, 0);
  }
  const bool possible = (allowance > 1 || propagate(key, used, mark.sets, sets_.size())) &&
                        mayHaveKey(key, used, mark.sets, sets_.size(), allowance - 1);
  truncate(mark);
  return possible;
}

void Searcher::dropUnsupported(const Frame& f) {
  Set& here = sets_[f.setBase];
  const SearchWord& w = words_[static_cast<size_t>(f.word)];
  const CandidateSet& cs = *w.set;
  const size_t d = static_cast<size_t>(cs.distinct);
  const int allowance = budget_ - f.skips - emptiesIn(f.setBase + 1, setEnd(f));
  if (allowance < 0) return;
  // For each later word sharing undecided letters: the plain letters its
  // candidates give those letters, packed five bits a letter.
  struct Support {
    std::vector<int> here, there;  // the shared letters' k in each word
    std::vector<uint64_t> tuples;  // sorted
  };
  std::vector<Support> supports;
  for (int j = f.word + 1; j <= f.windowEnd; ++j) {
    const Set& set = setOf(f, j);
    if (set.empty()) continue;
    const SearchWord& other = words_[static_cast<size_t>(j)];
    Support support;
    for (size_t k = 0; k < d; ++k) {
      const int x = w.letters[k];
      const int there = other.slot[static_cast<size_t>(x)];
      if (there < 0 || isDecided(f.key[static_cast<size_t>(x)])) continue;
      support.here.push_back(static_cast<int>(k));
      support.there.push_back(there);
    }
    if (support.here.empty() || support.here.size() > 12) continue;
    const CandidateSet& ocs = *other.set;
    const size_t od = static_cast<size_t>(ocs.distinct);
    anyCandidate(set, [&](size_t c) {
      uint64_t tuple = 0;
      for (int k : support.there) tuple = tuple << 5 | ocs.plain[c * od + static_cast<size_t>(k)];
      support.tuples.push_back(tuple);
      return false;
    });
    std::sort(support.tuples.begin(), support.tuples.end());
    support.tuples.erase(std::unique(support.tuples.begin(), support.tuples.end()),
                         support.tuples.end());
    supports.push_back(std::move(support));
  }
  if (supports.empty()) return;
  auto keep = [&](size_t c) {
    int lost = 0;
    for (const Support& support : supports) {
      uint64_t tuple = 0;
      for (int k : support.here) tuple = tuple << 5 | cs.plain[c * d + static_cast<size_t>(k)];
      if (!std::binary_search(support.tuples.begin(), support.tuples.end(), tuple) &&
          ++lost > allowance) {
        return false;
      }
    }
    return true;
  };
  if (here.sparse) {
    uint32_t kept = here.lo;
    for (uint32_t i = here.lo; i < here.hi; ++i) {
      const uint32_t c = ids_[here.off + i];
      if (keep(c)) ids_[here.off + kept++] = c;
    }
    here.hi = kept;
    if (here.empty()) here.lo = here.hi = 0;
    return;
  }
  Bits* data = bits_.data() + here.off;
  for (uint32_t v = here.lo; v < here.hi; ++v) {
    for (Bits b = data[v - here.lo]; b; b &= b - 1) {
      const int bit = std::countr_zero(b);
      if (!keep(static_cast<size_t>(v) * 64 + static_cast<size_t>(bit))) {
        data[v - here.lo] &= ~(Bits{1} << bit);
      }
    }
  }
  trim(&here);
}

bool Searcher::skipWord(Frame* f) {
  ++f->skips;
  if (f->skips > budget_) return false;
  ++f->word;
  ++f->setBase;
  f->cursor = 0;
  f->tried = 0;
  f->iterating = false;
  // Only the top frame grows, so its window can be extended in place.
  const int end = chooseWindowEnd(f->word);
  while (f->windowEnd < end) appendFresh(++f->windowEnd, f->key, f->used);
  const int allowance = budget_ - f->skips - emptiesIn(f->setBase, setEnd(*f));
  if (allowance < 0) return false;
  Valve& valve = gates_[static_cast<size_t>(std::min(f->word, kGates - 1))].afterSkip;
  if (allowance > 0 || !valve.open()) return true;
  const bool possible = propagate(f->key, f->used, f->setBase, setEnd(*f));
  valve.record(!possible);
  return possible;
}

size_t Searcher::nextCandidate(Frame* f) const {
  const Set& here = sets_[f->setBase];
  if (here.sparse) {
    if (f->cursor >= here.hi) return SIZE_MAX;
    return ids_[here.off + f->cursor++];
  }
  for (size_t v = std::max<size_t>(f->cursor / 64, here.lo); v < here.hi; ++v) {
    Bits b = bits_[here.off + (v - here.lo)];
    if (v == f->cursor / 64) b &= ~Bits{0} << (f->cursor % 64);
    if (b) {
      const size_t next = v * 64 + static_cast<size_t>(std::countr_zero(b));
      f->cursor = next + 1;
      return next;
    }
  }
  return SIZE_MAX;
}

bool Searcher::pushChild(Frame& parent, size_t candidate) {
  const SearchWord& w = words_[static_cast<size_t>(parent.word)];
  Frame child;
  child.word = parent.word + 1;
  child.skips = parent.skips;
  child.key = parent.key;
  child.used = parent.used;
  Pair pairs[kLetters];
  const size_t count = newPairs(w, candidate, &child.key, &child.used, pairs);
  child.windowEnd = chooseWindowEnd(child.word);
  // Most choices fail here: count the words that the choice leaves without
  // candidates before copying anything.
  int empties = 0;
  for (int j = child.word; j <= std::min(child.windowEnd, parent.windowEnd); ++j) {
    if (survives(setOf(parent, j), pairs, count)) continue;
    if (child.skips + ++empties > budget_) return false;
  }
  child.marks = marks();
  child.setBase = sets_.size();
  for (int j = child.word; j <= child.windowEnd; ++j) {
    if (j <= parent.windowEnd) {
      const Set from = setOf(parent, j);  // a copy: sets_ may move
      appendNarrowed(from, pairs, count);
    } else {
      appendFresh(j, child.key, child.used);
      if (sets_.back().empty() && child.skips + ++empties > budget_) {
        truncate(child.marks);
        return false;
      }
    }
  }
  const int allowance = budget_ - child.skips - empties;
  Gate& gate = gates_[static_cast<size_t>(std::min(child.word, kGates - 1))];
  bool possible = true;
  if (allowance == 0 && gate.propagation.open()) {
    possible = propagate(child.key, child.used, child.setBase, sets_.size());
    gate.propagation.record(!possible);
  }
  if (possible && child.windowEnd > child.word && gate.lookAhead.open()) {
    lookAheadNodes_ = 0;
    possible = mayHaveKey(child.key, child.used, child.setBase, sets_.size(), allowance);
    gate.lookAhead.record(!possible);
  }
  if (!possible) {
    truncate(child.marks);
    return false;
  }
  stack_.push_back(child);
  return true;
}

bool Searcher::emitThroughLastWord(const Frame& parent, size_t candidate) {
  Key::Table key = parent.key;
  uint32_t used = parent.used;
  Pair pairs[kLetters];
  const size_t count =
      newPairs(words_[static_cast<size_t>(parent.word)], candidate, &key, &used, pairs);
  const int last = n_ - 1;
  const Marks mark = marks();
  if (last <= parent.windowEnd) {
    const Set from = sets_[parent.setBase + static_cast<size_t>(last - parent.word)];
    appendNarrowed(from, pairs, count);
  } else {
    appendFresh(last, key, used);
  }
  const Set agreeing = sets_.back();
  bool any = true;
  if (!agreeing.empty()) {
    emit(key, &words_[static_cast<size_t>(last)], &agreeing);
  } else if (parent.skips + 1 <= budget_) {
    emit(key, nullptr, nullptr);  // the last word is left out
  } else {
    any = false;
  }
  truncate(mark);
  return any;
}

void Searcher::emit(const Key::Table& key, const SearchWord* last, const Set* chosen) {
  chosen_.clear();
  if (chosen) {
    anyCandidate(*chosen, [&](size_t c) {
      chosen_.push_back(static_cast<uint32_t>(c));
      return false;
    });
  }
  const KeyBatch batch(key, last, chosen_);
  keysFound_ += batch.size();
  sink_->take(batch);
}

bool Searcher::checkIn() {
  if (cancelled()) return false;
  if ((++steps_ & 255) != 0) return true;
  if (team_) startHelper();
  if (control_.progress && !stack_.empty()) {
    const Frame& root = stack_.front();
    SearchProgress p;
    p.firstDone = root.tried;
    p.firstTotal = candidatesIn(sets_[root.setBase]);
    p.keysFound = keysFound_;
    control_.progress(p);
  }
  return true;
}

SearchResult Searcher::subtree(size_t candidate) {
  Frame& bottom = stack_.front();
  const bool foundBefore = bottom.found;
  bottom.found = false;
  SearchResult result = SearchResult::kNone;
  if (pushChild(bottom, candidate)) {
    result = walk(1);
    if (result != SearchResult::kCancelled) {
      result = stack_.front().found ? SearchResult::kFound : SearchResult::kNone;
    }
  }
  stack_.front().found = foundBefore;
  return result;
}

// The state shared with the helper thread while the bottom frame's
// candidates are tried together.
struct Searcher::Team {
  enum State { kWaiting, kMine, kHelpers, kHeld, kGivenUp };
  struct Task {
    State state = kWaiting;
    bool found = false;
    std::unique_ptr<HeldKeys> held;
  };
  static constexpr size_t kAhead = 4;                   // tasks the helper may run ahead
  static constexpr size_t kHeldKeys = size_t{1} << 20;  // keys one held list may take

  std::vector<size_t> candidates;
  std::vector<Task> tasks;
  std::mutex mutex;
  std::condition_variable changed;
  size_t turn = 0;  // the task this thread is at
  bool stop = false;
  Marks bottom;  // where the bottom frame's state ends in the arenas
  std::chrono::steady_clock::time_point since;
  HeldKeys none{0};
  // Raised when this thread leaves the candidates, however it leaves them
  // (done, cancelled, or by an exception): the helper stops within a step.
  std::atomic<bool> abandon{false};
  bool cannotStart = false;
  SearchControl helperControl;
  std::unique_ptr<Searcher> helper;
  std::thread worker;

  ~Team() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    abandon = true;
    changed.notify_all();
    if (worker.joinable()) worker.join();
  }
};

void Searcher::startHelper() {
  // A helper only pays off on long searches: it starts once the candidates
  // have kept this thread busy for a while.
  Team& team = *team_;
  if (team.worker.joinable() || team.cannotStart ||
      std::chrono::steady_clock::now() - team.since < std::chrono::milliseconds(1)) {
    return;
  }
  team.helperControl.cancel = control_.cancel;
  team.helperControl.helperThread = false;
  team.helper = std::make_unique<Searcher>(words_, budget_, team.none, team.helperControl);
  Searcher& helper = *team.helper;
  helper.bits_.assign(bits_.begin(), bits_.begin() + static_cast<long>(team.bottom.bits));
  helper.ids_.assign(ids_.begin(), ids_.begin() + static_cast<long>(team.bottom.ids));
  helper.sets_.assign(sets_.begin(), sets_.begin() + static_cast<long>(team.bottom.sets));
  helper.stack_.assign(1, stack_.front());
  helper.abandoned_ = &team.abandon;
  auto work = [&team] {
    for (size_t i = 1; i < team.candidates.size(); ++i) {
      {
        std::unique_lock lock(team.mutex);
        team.changed.wait(lock, [&] { return team.stop || i < team.turn + Team::kAhead; });
        if (team.stop) return;
        if (team.tasks[i].state != Team::kWaiting) continue;
        team.tasks[i].state = Team::kHelpers;
      }
      SearchResult result = SearchResult::kCancelled;
      try {
        team.tasks[i].held = std::make_unique<HeldKeys>(Team::kHeldKeys);
        team.helper->sink_ = team.tasks[i].held.get();
        result = team.helper->subtree(team.candidates[i]);
      } catch (const std::bad_alloc&) {
        // Out of memory here: give the task back and stop helping. This
        // thread carries on alone, and fails for itself if it must.
        std::lock_guard lock(team.mutex);
        team.tasks[i].state = Team::kGivenUp;
        team.stop = true;
        team.changed.notify_all();
        return;
      }
      {
        std::lock_guard lock(team.mutex);
        team.tasks[i].found = result == SearchResult::kFound;
        team.tasks[i].state = result == SearchResult::kCancelled || team.tasks[i].held->full()
                                  ? Team::kGivenUp
                                  : Team::kHeld;
      }
      team.changed.notify_all();
    }
  };
  try {
    team.worker = std::thread(work);
  } catch (const std::system_error&) {
    team.cannotStart = true;  // no thread to be had: search alone
    team.helper.reset();
  }
}

bool Searcher::tryCandidatesTogether() {
  // The subtrees of the bottom frame's candidates are independent: a second
  // thread searches later ones into held lists while this thread searches
  // in order and hands on, in order, what the other held. Both start from
  // the same state, so each subtree yields the same keys whoever searches it.
  Team team;
  anyCandidate(sets_[stack_.front().setBase], [&](size_t c) {
    team.candidates.push_back(c);
    return false;
  });
  team.tasks.resize(team.candidates.size());
  team.bottom = marks();
  team.since = std::chrono::steady_clock::now();
  team_ = &team;
  bool cancelled = false;
  for (size_t i = 0; i < team.candidates.size() && !cancelled; ++i) {
    startHelper();
    bool mine = false;
    {
      std::unique_lock lock(team.mutex);
      team.turn = i;
      team.changed.notify_all();
      Team::Task& task = team.tasks[i];
      if (task.state == Team::kWaiting) task.state = Team::kMine;
      team.changed.wait(lock, [&] { return task.state != Team::kHelpers; });
      mine = task.state == Team::kMine || task.state == Team::kGivenUp;
    }
    Team::Task& task = team.tasks[i];
    if (mine) {
      const SearchResult result = subtree(team.candidates[i]);
      cancelled = result == SearchResult::kCancelled;
      if (result == SearchResult::kFound) stack_.front().found = true;
    } else {
      task.held->handOn(*sink_);
      keysFound_ += task.held->keys();
      if (task.found) stack_.front().found = true;
    }
    task.held.reset();
    ++stack_.front().tried;
    if (!cancelled && !checkIn()) cancelled = true;
  }
  team_ = nullptr;
  return !cancelled;  // the team's end stops the helper
}

SearchResult Searcher::run(const Key::Table& start) {
  if (n_ == 0 || budget_ < 0) return SearchResult::kNone;
  {
    Frame root;
    for (int c = 0; c < kLetters; ++c) {
      const char plain = start[static_cast<size_t>(c)];
      if (!isDecided(plain)) continue;
      root.key[static_cast<size_t>(c)] = plain;
      root.used |= 1u << (plain - 'A');
    }
    root.windowEnd = chooseWindowEnd(0);
    for (int j = 0; j <= root.windowEnd; ++j) appendFresh(j, root.key, root.used);
    const int allowance = budget_ - emptiesIn(0, sets_.size());
    if (allowance < 0) return SearchResult::kNone;
    if (allowance == 0 && !propagate(root.key, root.used, 0, sets_.size())) {
      return SearchResult::kNone;
    }
    stack_.push_back(root);
  }
  return walk(0);
}

SearchResult Searcher::walk(size_t floor) {
  bool result = false;
  while (stack_.size() > floor) {
    if (!checkIn()) return SearchResult::kCancelled;
    Frame& f = stack_.back();
    bool done = false;  // the frame has its answer in `result`
    const Set here = sets_[f.setBase];
    const bool last = f.word == n_ - 1;
    if (!f.iterating) {
      if (here.empty()) {
        // No agreeing candidate: the word is skipped.
        if (last) {
          result = f.skips + 1 <= budget_;
          if (result) emit(f.key, nullptr, nullptr);
          done = true;
        } else if (!skipWord(&f)) {
          result = false;
          done = true;
        }
      } else if (last) {
        emit(f.key, &words_[static_cast<size_t>(f.word)], &here);
        result = true;
        done = true;
      } else {
        if (candidatesIn(here) >= 8) dropUnsupported(f);
        const Set& kept = sets_[f.setBase];
        f.iterating = true;
        f.cursor = kept.sparse ? kept.lo : static_cast<size_t>(kept.lo) * 64;
        if (stack_.size() == 1 && mayUseHelper_ && f.word < n_ - 2 && candidatesIn(kept) >= 2) {
          if (!tryCandidatesTogether()) return SearchResult::kCancelled;
          // Every candidate has been tried.
          Frame& root = stack_.front();
          const Set& done = sets_[root.setBase];
          root.cursor = done.sparse ? done.hi : static_cast<size_t>(done.hi) * 64;
        }
      }
    } else if (const size_t next = nextCandidate(&f); next != SIZE_MAX) {
      ++f.tried;
      if (f.word == n_ - 2) {
        if (emitThroughLastWord(f, next)) f.found = true;
      } else {
        pushChild(f, next);  // may move the stack: f is not used after this
      }
    } else if (f.found) {
      result = true;
      done = true;
    } else if (!skipWord(&f)) {
      // No candidate led to a key, and leaving the word out cannot either.
      result = false;
      done = true;
    }
    if (done) {
      truncate(stack_.back().marks);
      stack_.pop_back();
      if (!stack_.empty() && result) stack_.back().found = true;
    }
  }
  return result ? SearchResult::kFound : SearchResult::kNone;
}

}  // namespace

SearchResult runKeySearch(const std::vector<SearchWord>& words, int budget, const Key::Table& start,
                          KeySink& sink, const SearchControl& control) {
  Searcher searcher(words, budget, sink, control);
  return searcher.run(start);
}

}  // namespace qb
