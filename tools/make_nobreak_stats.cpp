// Builds the two tables of the search for cryptograms without word breaks:
// data/letters4.txt, the letter 4-gram counts of running English text, and
// data/words1.txt, how common each dictionary word is.
//
// The text is sampled from CMU's US English word 3-gram model (Debian
// pocketsphinx-en-us, BSD licence), read by sphinxbase: sentences of words
// drawn one after another, each given the word before it (the model's
// bigram probabilities, backing off as the model does) for the most common
// words as the word before, and by its unigram probability after the
// others. The sampling vocabulary is the model's most probable words made of
// letters and apostrophes; apostrophes are dropped, as a cryptogram without
// word breaks drops them. A fixed seed makes the counts reproducible.
//
// LETTERS4: one line per letter 4-gram met, "ABCD count", in alphabetical
// order, counted over the letters of all sentences run together.
//
// WORDS1: one line per word of the program's dictionary and contractions
// (apostrophes dropped), "WORD log10p", its unigram log10 probability in the
// word model; a word the model lacks gets kUnknownScore: a real word, being
// listed, but a rare one (the model's rarest words score about -9.5, which
// would make a split into two common words always likelier).
//
// Usage: make_nobreak_stats MODEL LETTERS FINAL CONTRACTIONS LETTERS4 WORDS1
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kVocabulary = 40000;  // most probable words sampled from
constexpr size_t kHistories = 400;     // words before with a bigram table
constexpr uint32_t kSeed = 20261214;
constexpr double kUnknownScore = -7.0;

struct Word {
  int32 id;
  std::string letters;  // upper case, apostrophes dropped
  double unigram;
};

// A distribution to draw from: cumulative weights.
struct Table {
  std::vector<double> cumulative;
  size_t draw(std::mt19937_64& random) const {
    std::uniform_real_distribution<double> u(0, cumulative.back());
    return static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u(random)) -
                               cumulative.begin());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s MODEL LETTERS FINAL CONTRACTIONS LETTERS4 WORDS1\n", argv[0]);
    return 2;
  }
  err_set_logfp(nullptr);
  logmath_t* logmath = logmath_init(1.0001, 0, 0);
  ngram_model_t* model = ngram_model_read(nullptr, argv[1], NGRAM_AUTO, logmath);
  if (model == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const uint64_t wanted = std::strtoull(argv[2], nullptr, 10);
  const int32 start = ngram_wid(model, "<s>");
  const int32 end = ngram_wid(model, "</s>");

  // The vocabulary: </s> and the most probable words of letters.
  std::vector<Word> words;
  const int32 count = static_cast<int32>(ngram_model_get_counts(model)[0]);
  for (int32 id = 0; id < count; ++id) {
    const char* name = ngram_word(model, id);
    if (name == nullptr || id == start) continue;
    std::string letters;
    bool ok = true;
    for (const char* p = name; *p != 0; ++p) {
      if (*p >= 'a' && *p <= 'z') {
        letters += static_cast<char>(*p - 'a' + 'A');
      } else if (*p != '\'') {
        ok = false;
      }
    }
    if (id != end && (!ok || letters.empty())) continue;
    int32 used = 0;
    const double p = logmath_exp(logmath, ngram_ng_score(model, id, nullptr, 0, &used));
    words.push_back({id, id == end ? "" : letters, p});
  }
  std::sort(words.begin(), words.end(),
            [](const Word& a, const Word& b) { return a.unigram > b.unigram; });
  if (words.size() > kVocabulary) words.resize(kVocabulary);

  Table unigrams;
  double sum = 0;
  for (const Word& w : words) unigrams.cumulative.push_back(sum += w.unigram);

  // Bigram tables for <s> and the most probable words as the word before.
  std::unordered_map<int32, Table> after;
  std::vector<int32> histories{start};
  for (const Word& w : words) {
    if (histories.size() >= kHistories) break;
    if (w.id != end) histories.push_back(w.id);
  }
  for (int32 h : histories) {
    Table& table = after[h];
    double total = 0;
    for (const Word& w : words) {
      int32 history[1] = {h};
      int32 used = 0;
      total += logmath_exp(logmath, ngram_ng_score(model, w.id, history, 1, &used));
      table.cumulative.push_back(total);
    }
  }

  std::mt19937_64 random(kSeed);
  std::vector<uint64_t> counts(26 * 26 * 26 * 26, 0);
  uint64_t letters = 0;
  uint32_t last = 0;  // the last three letters, base 26
  int32 previous = start;
  while (letters < wanted) {
    const auto table = after.find(previous);
    const Word& w = words[(table != after.end() ? table->second : unigrams).draw(random)];
    if (w.id == end) {
      previous = start;
      continue;
    }
    for (char c : w.letters) {
      const uint32_t code = (last % (26 * 26 * 26)) * 26 + static_cast<uint32_t>(c - 'A');
      if (++letters >= 4) ++counts[code];
      last = code;
    }
    previous = w.id;
  }
  FILE* out = std::fopen(argv[5], "w");
  if (out == nullptr) return 1;
  char gram[5] = {0, 0, 0, 0, 0};
  for (uint32_t code = 0; code < counts.size(); ++code) {
    if (counts[code] == 0) continue;
    uint32_t rest = code;
    for (int i = 3; i >= 0; --i) {
      gram[i] = static_cast<char>('A' + rest % 26);
      rest /= 26;
    }
    std::fprintf(out, "%s %llu\n", gram, static_cast<unsigned long long>(counts[code]));
  }
  std::fclose(out);

  // The dictionary's words with their unigram scores.
  std::map<std::string, double> scores;
  for (const char* path : {argv[3], argv[4]}) {
    std::ifstream list(path);
    std::string line;
    while (std::getline(list, line)) {
      std::string lower, upper;
      for (char c : line) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c >= 'a' && c <= 'z') {
          upper += static_cast<char>(c - 'a' + 'A');
        }
        if (c != '\r') lower += c;
      }
      if (upper.empty()) continue;
      // A contraction is listed without its apostrophe: the model's
      // spelling is the likeliest with one put back somewhere.
      std::vector<std::string> spellings{lower};
      if (path == argv[4]) {
        for (size_t at = 1; at < lower.size(); ++at) {
          spellings.push_back(lower.substr(0, at) + "'" + lower.substr(at));
        }
      }
      double score = 1;  // not known yet
      for (const std::string& spelling : spellings) {
        const int32 id = ngram_wid(model, spelling.c_str());
        if (id == NGRAM_INVALID_WID || id == start || id == end) continue;
        int32 used = 0;
        const double s =
            std::log10(logmath_exp(logmath, ngram_ng_score(model, id, nullptr, 0, &used)));
        score = score > 0 ? s : std::max(score, s);
      }
      auto [it, added] = scores.emplace(upper, score);
      if (!added && score <= 0) it->second = it->second > 0 ? score : std::max(it->second, score);
    }
  }
  out = std::fopen(argv[6], "w");
  if (out == nullptr) return 1;
  for (const auto& [word, score] : scores) {
    std::fprintf(out, "%s %.3f\n", word.c_str(), score > 0 ? kUnknownScore : score);
  }
  std::fclose(out);
  ngram_model_free(model);
  logmath_free(logmath);
  return 0;
}
