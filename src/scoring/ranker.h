// Keeps the likeliest decodings of a key search, as its keys stream in.
//
// Every key first gets a rough score: the sum of its words' scores without
// history. Only the keys with the best rough scores are kept (a bounded
// pool, of a fixed size or of the number asked for where that is more);
// they are scored in full when the best are asked for: undecided letters
// filled where that makes the text likelier, and each word after the two
// before it (see TextScorer). Those past the pool's fixed size by rough
// score come after the others, so that the first N of a longer list are
// the list of N.
//
// Rough scores are memoised per word and per batch: the keys of a batch
// share their base, so only the words that hold the letters of the batch's
// last searched word change from key to key, and those are looked up by
// the candidate that gives them. Memory is bounded by the pool and the
// distinct words met, whatever the number of keys.
//
// No word scores above 0 (scores are log probabilities), so a partial sum
// is a bound: a batch whose unchanged words already fall short of the
// pool's worst is passed over before its other words are scored.
//
// Keys that decode to the same text count once, with the earliest of them.
#ifndef QB_SCORING_RANKER_H_
#define QB_SCORING_RANKER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scoring/language_model.h"
#include "scoring/text_scorer.h"
#include "search/key.h"
#include "search/key_batch.h"

namespace qb {

struct RankedDecoding {
  // The upper text decoded: letters the key leaves undecided are filled
  // where that is likelier, '*' where not.
  std::string text;
  // 26 characters: the plain letter of cipher A..Z, '*' where undecided
  // (fills included).
  std::string key;
  // log10 probability of the text under the model; higher is likelier.
  double score;
};

class Ranker : public KeySink {
 public:
  // REQUIRES: model, names, upperText and dictionary (when given) outlive the
  // ranker; upperText is the upper text of the cryptogram whose keys will be
  // handed in; top > 0. See TextScorer for the dictionary.
  Ranker(const LanguageModel& model, const NameList& names, std::string_view upperText, size_t top,
         const WordTable* dictionary = nullptr);
  Ranker(const Ranker&) = delete;
  Ranker& operator=(const Ranker&) = delete;

  // The names list the attribution is read by.
  [[nodiscard]] const NameList& names() const { return scorer_.names(); }

  void take(const KeyBatch& batch) override;

  // Keys of another search follow: what was memoised for the words of the
  // last one is dropped.
  void startSearch();

  // The `top` likeliest decodings so far, most likely first (ties: the
  // earlier key first). May be called between take() calls.
  [[nodiscard]] std::vector<RankedDecoding> best() const { return best(top_); }
  // The `count` likeliest, as above (fewer when fewer were kept).
  [[nodiscard]] std::vector<RankedDecoding> best(size_t count) const;

  // Keys taken so far.
  [[nodiscard]] uint64_t keys() const { return order_; }

 private:
  struct Entry {
    double rough;
    uint64_t order;
    Key::Table key;
  };
  // A word's decoding in a few bits: 5 per distinct cipher letter.
  struct Pack {
    uint64_t lo = 0, hi = 0;
    friend bool operator==(const Pack&, const Pack&) = default;
  };
  struct PackHash {
    size_t operator()(const Pack& p) const { return p.lo * 0x9e3779b97f4a7c15ULL ^ p.hi; }
  };
  struct Word {
    std::vector<uint8_t> letters;  // distinct cipher letters
    size_t group = 0;              // words of the same cipher text share their scores
    bool packs = true;             // whether its decodings fit a Pack
    // Its scores by candidate of the last searched words met lately, the
    // latest first: batches often take turns between two.
    std::array<std::pair<const void*, std::vector<float>*>, 2> memos{};
  };
  // Chunk `chunk` of the set of groups that hold any of `letters`.
  uint64_t groupsOf(uint32_t letters, size_t chunk) const;
  // The word's scores by candidate of `last`.
  std::vector<float>* memoOf(Word& word, const SearchWord* last);

  Pack pack(const Word& word, const Key::Table& key) const;
  float wordScore(size_t w, const Key::Table& key);
  void offer(double rough, uint64_t order, const Key::Table& key);
  const TextScorer::Filled& fullScore(const Entry& entry) const;

  std::string_view upper_;
  size_t top_;
  size_t poolSize_;
  uint64_t order_ = 0;
  std::vector<Entry> pool_;      // a heap, the worst on top
  std::set<Key::Table> inPool_;  // the keys of the pool
  mutable TextScorer scorer_;
  std::vector<Word> words_;
  // What every batch reads of every word, kept together.
  struct Kept {
    uint32_t mask;   // its cipher letters
    uint32_t first;  // the first word of its group
    // Its score under the base of the last batch; NaN when the word's
    // letters varied in it.
    float score;
  };
  std::vector<Kept> kept_;
  // The sum of the scores kept, each word counted: the rough score of every
  // key of a batch is no higher (no word scores above 0).
  double keptSum_ = 0;
  // Sets of groups, chunks_ words of 64 bits each: those whose scores
  // keptSum_ holds (a group's first word then has a score), and those that
  // hold each letter (26 sets, one after another).
  size_t chunks_ = 0;
  std::vector<uint64_t> scored_, groupsWith_;
  std::vector<uint32_t> firstOf_, sizeOf_;  // by group: its first word, its words
  std::vector<std::unordered_map<Pack, float, PackHash>> byPack_;  // per group
  // Per group and last searched word: the score by candidate (NaN: not yet).
  std::map<std::pair<size_t, const void*>, std::vector<float>> byCandidate_;
  mutable std::unordered_map<uint64_t, TextScorer::Filled> full_;  // by order
  std::string scratch_;
  std::vector<size_t> varying_;
  // Per group: the score of the key being scored (keyScores_), valid where
  // keyStamps_ holds that key's order.
  std::vector<float> keyScores_;
  std::vector<uint64_t> keyStamps_;
  Key::Table lastBase_{};
};

}  // namespace qb

#endif  // QB_SCORING_RANKER_H_
