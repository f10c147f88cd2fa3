// The walk of the key search: frames, push, skip, emit (see
// search_walk.h).
#include "search/search_walk.h"

#include <algorithm>

#include "search/helper_team.h"

namespace qb {

SearchWalk::SearchWalk(const std::vector<SearchWord>& words, int budget, KeySink& sink,
                       const SearchControl& control, HelperTeam* team)
    : words_(words),
      n_(static_cast<int>(words.size())),
      budget_(budget),
      sink_(&sink),
      control_(control),
      team_(team),
      arena_(words),
      pruning_(arena_, control.cancel) {}

int SearchWalk::chooseWindowEnd(int from) const {
  // Follow every later word while the arena is small; for very long
  // cryptograms follow only the next ones, to keep memory bounded.
  constexpr int kMaxWindow = 256;
  constexpr size_t kArenaBytes = size_t{8} << 20;
  if (arena_.bytesHeld() > kArenaBytes) return from;
  return std::min(n_ - 1, from + kMaxWindow);
}

SearchResult SearchWalk::run(const Key::Table& start) {
  if (n_ == 0 || budget_ < 0) return SearchResult::kNone;
  Frame root;
  for (int c = 0; c < kLetters; ++c) {
    const char plain = start[static_cast<size_t>(c)];
    if (!isDecided(plain)) continue;
    root.key[static_cast<size_t>(c)] = plain;
    root.used |= 1u << (plain - 'A');
  }
  root.windowEnd = chooseWindowEnd(0);
  for (int j = 0; j <= root.windowEnd; ++j) arena_.appendFresh(j, root.key, root.used);
  const int allowance = budget_ - arena_.emptiesIn(0, arena_.size());
  if (allowance < 0 || !pruning_.atStart(root.key, root.used, 0, arena_.size(), allowance)) {
    return SearchResult::kNone;
  }
  stack_.push_back(root);
  return walk(0);
}

std::unique_ptr<SearchWalk> SearchWalk::copyFrame(size_t frame, KeySink& sink,
                                                  const SearchControl& control) const {
  auto copy = std::make_unique<SearchWalk>(words_, budget_, sink, control, nullptr);
  const Frame& f = stack_[frame];
  copy->arena_.appendCopies(arena_, f.setBase, setEnd(f));
  Frame only = f;
  only.setBase = 0;
  only.marks = {};
  copy->stack_.push_back(only);
  return copy;
}

SearchResult SearchWalk::subtree(size_t frame, size_t candidate) {
  const bool foundBefore = stack_[frame].found;
  stack_[frame].found = false;
  SearchResult result = SearchResult::kNone;
  if (pushChild(stack_[frame], candidate)) {
    result = walk(frame + 1);
    if (result != SearchResult::kCancelled) {
      result = stack_[frame].found ? SearchResult::kFound : SearchResult::kNone;
    }
  }
  stack_[frame].found = foundBefore;
  return result;
}

SearchResult SearchWalk::subtreeInto(size_t frame, size_t candidate, KeySink& sink) {
  KeySink* const before = sink_;
  const uint64_t keys = keysFound_;  // counted when they are handed on
  sink_ = &sink;
  const SearchResult result = subtree(frame, candidate);
  sink_ = before;
  keysFound_ = keys;
  return result;
}

bool SearchWalk::handOn(const KeyBatch& batch) {
  if (cancelled()) return false;
  keysFound_ += batch.size();
  sink_->take(batch);
  return true;
}

bool SearchWalk::checkInNow() {
  if (team_) team_->checkIn();
  if (control_.progress && !stack_.empty()) {
    const Frame& root = stack_.front();
    SearchProgress p;
    p.firstDone = root.tried;
    p.firstTotal = arena_.candidatesIn(arena_[root.setBase]);
    p.keysFound = keysFound_;
    p.steps = steps_;
    control_.progress(p);
  }
  return true;
}

bool SearchWalk::skipWord(Frame* f) {
  ++f->skips;
  if (f->skips > budget_) return false;
  ++f->word;
  ++f->setBase;
  f->cursor = 0;
  f->tried = 0;
  f->iterating = false;
  f->shared = false;
  // Only the top frame grows, so its window can be extended in place.
  const int end = chooseWindowEnd(f->word);
  while (f->windowEnd < end) arena_.appendFresh(++f->windowEnd, f->key, f->used);
  const int allowance = budget_ - f->skips - arena_.emptiesIn(f->setBase, setEnd(*f));
  if (allowance < 0) return false;
  return pruning_.afterSkip(f->word, f->key, f->used, f->setBase, setEnd(*f), allowance);
}

size_t SearchWalk::nextCandidate(Frame* f) const {
  return arena_.candidateFrom(arena_[f->setBase], f->cursor, &f->cursor);
}

bool SearchWalk::pushChild(Frame& parent, size_t candidate) {
  const SearchWord& w = words_[static_cast<size_t>(parent.word)];
  Frame child;
  child.word = parent.word + 1;
  child.skips = parent.skips;
  child.key = parent.key;
  child.used = parent.used;
  LetterPair pairs[kLetters];
  const size_t count = newPairs(w, candidate, &child.key, &child.used, pairs);
  child.windowEnd = chooseWindowEnd(child.word);
  // Most choices fail here: count the words that the choice leaves without
  // candidates before copying anything.
  int empties = 0;
  for (int j = child.word; j <= std::min(child.windowEnd, parent.windowEnd); ++j) {
    if (arena_.survives(setOf(parent, j), pairs, count)) continue;
    if (child.skips + ++empties > budget_) return false;
  }
  child.marks = arena_.marks();
  child.setBase = arena_.size();
  for (int j = child.word; j <= child.windowEnd; ++j) {
    if (j <= parent.windowEnd) {
      const CandidateArena::Set from = setOf(parent, j);  // a copy: the arena may move
      arena_.appendNarrowed(from, pairs, count);
    } else {
      arena_.appendFresh(j, child.key, child.used);
      if (arena_.back().empty() && child.skips + ++empties > budget_) {
        arena_.truncate(child.marks);
        return false;
      }
    }
  }
  const int allowance = budget_ - child.skips - empties;
  if (!pruning_.afterChoice(child.word, child.key, child.used, child.setBase, arena_.size(),
                            allowance)) {
    arena_.truncate(child.marks);
    return false;
  }
  stack_.push_back(child);
  return true;
}

bool SearchWalk::emitThroughLastWord(const Frame& parent, size_t candidate) {
  Key::Table key = parent.key;
  uint32_t used = parent.used;
  LetterPair pairs[kLetters];
  const size_t count =
      newPairs(words_[static_cast<size_t>(parent.word)], candidate, &key, &used, pairs);
  const int last = n_ - 1;
  const SearchWord* lastWord = &words_[static_cast<size_t>(last)];
  std::span<const uint32_t> agreeing;
  const CandidateArena::Marks mark = arena_.marks();
  if (last <= parent.windowEnd) {
    agreeing = arena_.listNarrowed(arena_[parent.setBase + static_cast<size_t>(last - parent.word)],
                                   pairs, count, &chosen_);
  } else {
    arena_.appendFresh(last, key, used);
    agreeing = arena_.listOf(arena_.back(), &chosen_);
  }
  bool any = true;
  if (!agreeing.empty()) {
    emit(key, lastWord, agreeing);
  } else if (parent.skips + 1 <= budget_) {
    emit(key, nullptr, {});  // the last word is left out
  } else {
    any = false;
  }
  arena_.truncate(mark);
  return any;
}

void SearchWalk::emit(const Key::Table& key, const SearchWord* last,
                      std::span<const uint32_t> chosen) {
  const KeyBatch batch(key, last, chosen);
  keysFound_ += batch.size();
  sink_->take(batch);
}

bool SearchWalk::startCandidates() {
  Frame& f = stack_.back();
  if (arena_.candidatesIn(arena_[f.setBase]) >= 8) {
    pruning_.dropUnsupported(f.setBase, setEnd(f), f.key,
                             budget_ - f.skips - arena_.emptiesIn(f.setBase + 1, setEnd(f)));
  }
  f.iterating = true;
  f.cursor = CandidateArena::firstPlace(arena_[f.setBase]);
  // The first frame's candidates are always shared (the helper starts once
  // they have taken a while); a later frame's when the helper is idle.
  return !team_ || stack_.size() > 1 || shareRest();
}

bool SearchWalk::mayShare(const Frame& f) const {
  // Deeper frames have smaller subtrees, not worth handing over.
  constexpr size_t kShareDepth = 6;
  return team_ && !f.shared && stack_.size() <= kShareDepth && team_->wantsWork();
}

bool SearchWalk::shareRest() {
  const size_t frame = stack_.size() - 1;
  stack_[frame].shared = true;
  // The last two words need no frames: nothing to share.
  if (stack_[frame].word >= n_ - 2) return true;
  const CandidateArena::Set& set = arena_[stack_[frame].setBase];
  candidates_.clear();
  size_t place = stack_[frame].cursor;
  for (size_t c; (c = arena_.candidateFrom(set, place, &place)) != SIZE_MAX;) {
    candidates_.push_back(c);
  }
  if (candidates_.size() < 2) return true;
  bool found = false;
  if (!team_->tryTogether(*this, frame, candidates_, &found)) return false;
  Frame& done = stack_[frame];
  if (found) done.found = true;
  done.cursor = CandidateArena::endPlace(arena_[done.setBase]);
  return true;
}

SearchResult SearchWalk::walk(size_t floor) {
  bool result = false;
  while (stack_.size() > floor) {
    if (!checkIn()) return SearchResult::kCancelled;
    Frame& f = stack_.back();
    bool done = false;  // the frame has its answer in `result`
    const CandidateArena::Set here = arena_[f.setBase];
    const bool last = f.word == n_ - 1;
    if (!f.iterating) {
      if (here.empty()) {
        // No agreeing candidate: the word is skipped.
        if (last) {
          result = f.skips + 1 <= budget_;
          if (result) emit(f.key, nullptr, {});
          done = true;
        } else if (!skipWord(&f)) {
          result = false;
          done = true;
        }
      } else if (last) {
        emit(f.key, &words_[static_cast<size_t>(f.word)], arena_.listOf(here, &chosen_));
        result = true;
        done = true;
      } else if (startsTail(f)) {
        const SearchResult tail = walkTail(f);
        if (tail == SearchResult::kCancelled) return tail;
        result = tail == SearchResult::kFound;
        done = true;
      } else if (!startCandidates()) {
        return SearchResult::kCancelled;
      }
    } else if (mayShare(f)) {
      if (!shareRest()) return SearchResult::kCancelled;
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
      arena_.truncate(stack_.back().marks);
      stack_.pop_back();
      if (!stack_.empty() && result) stack_.back().found = true;
    }
  }
  return result ? SearchResult::kFound : SearchResult::kNone;
}

}  // namespace qb
