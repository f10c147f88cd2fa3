// The association from WordNet. Each word gets a profile: a set of marks
// standing for what WordNet says about its most frequent senses:
//  - each sense's synset, and the synsets it points to by a relation that
//    ties meanings together: antonym (FAIL: SUCCEED), hypernym and hyponym,
//    derivation (LIVE: LIFE), similar meaning, see also, attribute,
//    pertainym, participle, entailment and cause;
//  - the words of each sense's synset (its synonyms), and the content words
//    of its gloss and examples, each taken to its base forms (POOR: "having
//    little money or few possessions" gives MONEY; SINK: "The Japanese sank
//    American ships" gives SHIP);
//  - the word's own base forms.
// Two words are associated by how much their profiles overlap: the weight of
// the marks they share over the geometric mean of their weights. A synset
// weighs 1, a word less the more senses it has (a word of many senses says
// little about a meaning). So a word related to the other's sense, named in
// its gloss, or sharing its synonyms or gloss words scores above zero, and
// a word of many senses weighs each less.
//
// Choices measured on the corpus (bench/close_call_tune.cpp): three senses
// a part of speech (one, two, five and all did no better); the gloss words
// kept (without them, worse); the shared marks weighed as above (counted
// alike, or only where one word's own marks meet the other's profile, did
// no better).
//
// Measured since, each against 183 of 200 right first (weight 8, window 2)
// and the plain text's association above a wrong decoding's 598 times and
// below 340 (`--keep 20`); none was better over a range of the grid's
// weights and windows (at a lone point of it, 184 at most):
//  - a word weighed by how rare it is in glosses, the log of the share of
//    WordNet's 117,659 glosses that hold it, alone or times the weight by
//    senses: 183, 592 and 598 above; and its table cost a scan of every
//    data file, 360 ms at first use against 0.83 s for the corpus's batch;
//  - a synset weighed less the more synsets point to it: 183, 602;
//  - the cosine of the weights instead: 183, 597;
//  - the words of examples at half weight: 183, 587; left out: 182, 544;
//  - one step further, the synonyms of the synsets a sense is tied to by
//    derivation at half weight: 183, 597; their glosses too: 182, 566 above
//    and 398 below (BIRD and SING then share SING's BIRDSONG, "the
//    characteristic sound produced by a bird", but BIRD and SINK share more);
//  - each pair less twice the mean of the two words' association with 50
//    common words, at least 0, so that a word associated a little with
//    everything counts for nothing: 183, 398 above, 205 below, 425 tied;
//  - the best pair of senses, each with a profile of its own, instead of
//    the whole words (added to it or alone): 183, 586 and 584;
//  - only the senses tagged in WordNet's corpus (its tagsense_cnt): 182;
//  - only one word among the other's own marks: 181.
// Few of the corpus's misses can turn on the association: the plain text is
// within the window but not first in five of the seventeen, one of which
// differs from the first only in a word without meaning (ME for BE).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory_resource>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/shared_cache.h"
#include "formats/wordnet_files.h"
#include "scoring/association.h"

namespace qb {

namespace {

// Senses of each part of speech that count, most frequent first: the rare
// senses of a common word would relate it to nearly everything.
constexpr size_t kSensesPerPos = 3;

// Words that carry no meaning of their own: function words and the most
// general verbs. They are left out as words and as words of glosses.
// Looked up for every word of every gloss read.
const std::unordered_set<std::string_view>& stopWords() {
  static const std::unordered_set<std::string_view> words = {
      "a",       "about",   "above",    "after",      "again",   "against", "all",    "also",
      "am",      "an",      "and",      "any",        "are",     "as",      "at",     "be",
      "because", "been",    "before",   "being",      "below",   "between", "both",   "but",
      "by",      "can",     "could",    "did",        "do",      "does",    "doing",  "done",
      "down",    "during",  "each",     "either",     "else",    "etc",     "ever",   "every",
      "few",     "for",     "from",     "further",    "get",     "gets",    "got",    "had",
      "has",     "have",    "having",   "he",         "her",     "here",    "hers",   "herself",
      "him",     "himself", "his",      "how",        "i",       "if",      "in",     "into",
      "is",      "it",      "its",      "itself",     "just",    "let",     "may",    "me",
      "might",   "more",    "most",     "much",       "must",    "my",      "myself", "no",
      "nor",     "not",     "now",      "of",         "off",     "often",   "on",     "once",
      "one",     "only",    "or",       "other",      "others",  "our",     "ours",   "ourselves",
      "out",     "over",    "own",      "per",        "same",    "shall",   "she",    "should",
      "so",      "some",    "someone",  "something",  "such",    "than",    "that",   "the",
      "their",   "theirs",  "them",     "themselves", "then",    "there",   "these",  "they",
      "this",    "those",   "through",  "to",         "too",     "under",   "until",  "up",
      "upon",    "us",      "usually",  "very",       "was",     "we",      "were",   "what",
      "when",    "where",   "whether",  "which",      "while",   "who",     "whom",   "whose",
      "why",     "will",    "with",     "within",     "without", "would",   "yet",    "you",
      "your",    "yours",   "yourself", "yourselves"};
  return words;
}

bool isStopWord(std::string_view word) { return word.size() < 2 || stopWords().count(word) > 0; }

// Relations that tie two meanings together, as data files spell them.
bool isTie(std::string_view symbol) {
  static const std::set<std::string, std::less<>> ties = {"!", "@", "@i", "~", "~i", "+", "&",
                                                          "^", "=", "\\", "<", "*",  ">"};
  return ties.find(symbol) != ties.end();
}

WordNetFiles::Pos posOfMark(char c) {
  switch (c) {
    case 'n':
      return WordNetFiles::kNoun;
    case 'v':
      return WordNetFiles::kVerb;
    case 'r':
      return WordNetFiles::kAdverb;
    default:
      return WordNetFiles::kAdjective;  // 'a' and 's' (satellites)
  }
}

constexpr uint64_t kSynsetMark = uint64_t{1} << 63;

uint64_t synsetMark(WordNetFiles::Pos pos, uint32_t offset) {
  return kSynsetMark | (static_cast<uint64_t>(pos) << 32) | offset;
}

uint64_t wordMark(std::string_view lemma) {
  return std::hash<std::string_view>{}(lemma) & ~kSynsetMark;
}

// A word's marks, sorted and distinct, each with its weight, and the sum of
// the weights.
struct Profile {
  std::vector<std::pair<uint64_t, double>> marks;
  double weight = 0;
};

class WordNetAssociation : public Association {
 public:
  explicit WordNetAssociation(std::unique_ptr<WordNetFiles> files) : files_(std::move(files)) {}

  double pair(std::string_view a, std::string_view b) const override {
    const Profile& pa = profile(a);
    const Profile& pb = profile(b);
    if (pa.marks.empty() || pb.marks.empty()) return 0;
    double shared = 0;
    for (auto i = pa.marks.begin(), j = pb.marks.begin();
         i != pa.marks.end() && j != pb.marks.end();) {
      if (i->first < j->first) {
        ++i;
      } else if (j->first < i->first) {
        ++j;
      } else {
        shared += i->second;
        ++i;
        ++j;
      }
    }
    return shared / std::sqrt(pa.weight * pb.weight);
  }

  void prepare() const override { files_->prepare(); }

 private:
  // The marks of a word as they are gathered, a word's with its weight.
  using WordMarks = std::vector<std::pair<uint64_t, double>>;
  // Its words' nodes come from an arena on the stack, given back all at
  // once: a profile gathers hundreds of words.
  struct Gathered {
    Gathered() = default;
    Gathered(const Gathered&) = delete;
    Gathered& operator=(const Gathered&) = delete;
    std::array<std::byte, 32 * 1024> buffer;
    std::pmr::monotonic_buffer_resource arena{buffer.data(), buffer.size()};
    std::vector<uint64_t> synsets;
    std::pmr::unordered_map<uint64_t, double> words{&arena};  // mark -> weight
    void addWord(uint64_t mark, double weight) { words.emplace(mark, weight); }
  };
  // What a synset gives every profile that holds it, in the order found.
  struct SynsetMarks {
    std::vector<uint64_t> synsets;
    WordMarks words;
  };
  void addLemma(const std::string& lemma, Gathered* gathered) const {
    const uint64_t mark = wordMark(lemma);
    if (gathered->words.count(mark) == 0) gathered->addWord(mark, wordWeight(lemma));
  }

  // The caches below are shared by every search that asks about its words
  // (shared_cache.h).
  const Profile& profile(std::string_view upper) const {
    std::string word;
    for (char c : upper) {
      if (c == '\'') break;
      word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return profiles_.get(word, [&] { return build(word); });
  }

  Profile build(const std::string& word) const {
    Profile profile;
    if (isStopWord(word)) return profile;
    Gathered gathered;
    for (const WordNetFiles::Base& base : files_->bases(word)) {
      if (isStopWord(base.lemma)) continue;
      addLemma(base.lemma, &gathered);
      const std::vector<uint32_t> senses = files_->senses(base.lemma, base.pos);
      for (size_t s = 0; s < senses.size() && s < kSensesPerPos; ++s) {
        addSynset(base.pos, senses[s], &gathered);
      }
    }
    for (uint64_t mark : gathered.synsets) profile.marks.emplace_back(mark, 1.0);
    for (const auto& [mark, weight] : gathered.words) profile.marks.emplace_back(mark, weight);
    std::sort(profile.marks.begin(), profile.marks.end());
    profile.marks.erase(
        std::unique(profile.marks.begin(), profile.marks.end(),
                    [](const auto& x, const auto& y) { return x.first == y.first; }),
        profile.marks.end());
    for (const auto& mark : profile.marks) profile.weight += mark.second;
    return profile;
  }

  // A word of many senses says less about a meaning when two profiles share
  // it than a word of one.
  double wordWeight(const std::string& lemma) const {
    return weights_.get(lemma, [&] {
      size_t senses = 0;
      for (size_t p = 0; p < WordNetFiles::kPosCount; ++p) {
        senses += files_->senseCount(lemma, static_cast<WordNetFiles::Pos>(p));
      }
      return 1.0 / (1.0 + std::log(1.0 + static_cast<double>(senses)));
    });
  }

  // Synsets are shared by the senses of many words (SING, SINGS, SINGING;
  // synonyms), so what each gives is read once.
  void addSynset(WordNetFiles::Pos pos, uint32_t offset, Gathered* gathered) const {
    const SynsetMarks& marks = synsets_.get(synsetMark(pos, offset), [&] {
      Gathered own;
      readSynset(pos, offset, &own);
      SynsetMarks made;
      made.synsets = std::move(own.synsets);
      made.words.assign(own.words.begin(), own.words.end());
      return made;
    });
    gathered->synsets.insert(gathered->synsets.end(), marks.synsets.begin(), marks.synsets.end());
    for (const auto& [mark, weight] : marks.words) gathered->addWord(mark, weight);
  }

  // synset_offset lex_filenum ss_type w_cnt [word lex_id]... p_cnt
  // [ptr_symbol synset_offset pos source/target]... [frames] | gloss
  void readSynset(WordNetFiles::Pos pos, uint32_t offset, Gathered* gathered) const {
    const std::string text = files_->synset(pos, offset);
    const std::string_view line = text;
    const size_t bar = line.find(" | ");
    WordNetFields fields(line.substr(0, bar));
    gathered->synsets.push_back(synsetMark(pos, offset));
    fields.skip(3);
    const std::string_view wordCount = fields.next();
    if (wordCount.empty()) return;
    size_t words = 0;
    std::from_chars(wordCount.data(), wordCount.data() + wordCount.size(), words, 16);
    std::string_view field = fields.next();
    for (size_t w = 0; w < words && !field.empty(); ++w) {
      std::string lemma(field.substr(0, field.find('(')));
      for (char& c : lemma) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (!isStopWord(lemma)) addLemma(lemma, gathered);
      fields.skip(1);  // its lex_id
      field = fields.next();
    }
    size_t pointers = 0;
    std::from_chars(field.data(), field.data() + field.size(), pointers);
    for (size_t p = 0; p < pointers; ++p) {
      const std::string_view symbol = fields.next();
      const std::string_view at = fields.next();
      const std::string_view pointed = fields.next();
      if (fields.next().empty()) break;  // its source/target: all four or none
      if (!isTie(symbol)) continue;
      uint32_t target = 0;
      std::from_chars(at.data(), at.data() + at.size(), target);
      gathered->synsets.push_back(synsetMark(posOfMark(pointed[0]), target));
    }
    if (bar != std::string_view::npos) addGloss(line.substr(bar + 3), gathered);
  }

  void addGloss(std::string_view gloss, Gathered* gathered) const {
    std::string word;
    auto flush = [&] {
      if (!word.empty() && !isStopWord(word)) {
        for (const auto& [mark, weight] : glossWord(word)) gathered->addWord(mark, weight);
      }
      word.clear();
    };
    for (char c : gloss) {
      if (c >= 'a' && c <= 'z') {
        word += c;
      } else if (c >= 'A' && c <= 'Z') {
        word += static_cast<char>(c - 'A' + 'a');
      } else {
        flush();
      }
    }
    flush();
  }

  // The marks of a word of a gloss: those of its base forms. Glosses share
  // most of their words, so they are looked up once.
  const WordMarks& glossWord(const std::string& word) const {
    return glossWords_.get(word, [&] {
      WordMarks marks;
      for (const WordNetFiles::Base& base : files_->bases(word)) {
        if (!isStopWord(base.lemma)) {
          marks.emplace_back(wordMark(base.lemma), wordWeight(base.lemma));
        }
      }
      return marks;
    });
  }

  std::unique_ptr<WordNetFiles> files_;
  SharedCache<std::string, Profile> profiles_;
  SharedCache<std::string, WordMarks> glossWords_;
  SharedCache<std::string, double> weights_;
  SharedCache<uint64_t, SynsetMarks> synsets_;
};

}  // namespace

std::string defaultWordNetDir() { return "/usr/share/wordnet"; }

Status loadWordNet(const std::string& dir, std::unique_ptr<Association>* association) {
  association->reset();
  std::unique_ptr<WordNetFiles> files;
  if (const Status s = WordNetFiles::open(dir, &files); !s.ok()) {
    const std::string message =
        "cannot read WordNet's " + s.message() + " (from the Debian package wordnet-base)";
    return s.isNotFound() ? Status::NotFound(message) : Status::IoError(message);
  }
  *association = std::make_unique<WordNetAssociation>(std::move(files));
  return {};
}

Status loadWordNet(const WordNetChoice& choice, std::unique_ptr<Association>* association) {
  association->reset();
  return choice.off ? Status() : loadWordNet(choice.dir, association);
}

}  // namespace qb
