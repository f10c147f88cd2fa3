// How often the search for cryptograms without word breaks gets a whole
// quotation right: each quotation is stripped to its letters and written in
// groups of five, as puzzle clubs and cipher contests give them, then
// solved as `solve` would (two threads, no time limit of the caller's).
//
// Prints, for the quotations of 60 letters or more and of 100 or more, how
// many got every letter of the first decoding right; how many of those also
// got every word break right; and the median, longest and total time.
//
// Usage: qb_nobreak_accuracy [CORPUS] [--plain FILE] [--seed N] [--every K]
//                            [--first N] [--misses]
//   CORPUS       cipher TAB plain lines (bench/quotes.tsv by default)
//   --plain FILE plain quotations, one a line, enciphered here with random
//                keys (seeded by --seed, 1 by default)
//   --every K    only every K-th quotation of 60 letters or more (1: all),
//                to keep a run short
//   --first N    only the first N lines of the set (all by default)
//   --misses     also prints each quotation with a wrong letter: plain,
//                first, and each wrong letter as plain>decoded
//   --break-misses  also prints those with every letter right but a word
//                break wrong
//   --sentence-model DIR  also has that sentence model read the likeliest
//                decodings with their word breaks, the likeliest with its
//                next likeliest word breaks too (ranking/sentence_settle.h)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "engine/text_tables.h"
#include "neural/sentence_model.h"
#include "pipeline/nobreak_solve.h"
#include "ranking/sentence_settle.h"
#include "scoring/language_model.h"

namespace {

std::string lettersOnly(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') out += c;
  }
  return out;
}

// The words of a text: runs of letters (apostrophes inside a word kept out).
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words(1);
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') {
      words.back() += c;
    } else if (c != '\'' && !words.back().empty()) {
      words.emplace_back();
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

std::string inFives(const std::string& letters) {
  std::string out;
  for (size_t i = 0; i < letters.size(); ++i) {
    if (i > 0 && i % 5 == 0) out += ' ';
    out += letters[i];
  }
  return out;
}

// The letters a decoding got wrong, as "plain>decoded" each once, then a
// comma; empty when it has none.
std::string wrongLetters(const std::string& plain, const std::string& decoded) {
  if (decoded.size() != plain.size()) return decoded.empty() ? "no decoding, " : "";
  std::string out;
  bool seen[26] = {};
  for (size_t i = 0; i < plain.size(); ++i) {
    const int c = plain[i] - 'A';
    if (plain[i] == decoded[i] || seen[c]) continue;
    seen[c] = true;
    out += plain[i];
    out += '>';
    out += decoded[i];
    out += ' ';
  }
  if (!out.empty()) out.back() = ',', out += ' ';
  return out;
}

struct Tally {
  size_t count = 0, right = 0, breaks = 0;
  void print(const char* what) const {
    if (count == 0) return;
    std::printf(
        "  %s: every letter right for %zu of %zu (%.1f%%); word breaks too for %zu (%.1f%%)\n",
        what, right, count, 100.0 * static_cast<double>(right) / static_cast<double>(count), breaks,
        100.0 * static_cast<double>(breaks) / static_cast<double>(count));
  }
};

}  // namespace

int main(int argc, char** argv) {
  qb::bench::QuotationSource source{QB_CORPUS_PATH};
  size_t every = 1, first = SIZE_MAX;
  bool misses = false, breakMisses = false;
  std::string sentenceFolder;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (source.takeOption(argc, argv, &i)) {
      continue;
    } else if (arg == "--every" && i + 1 < argc) {
      every = std::max<size_t>(1, std::stoull(argv[++i]));
    } else if (arg == "--first" && i + 1 < argc) {
      first = std::stoull(argv[++i]);
    } else if (arg == "--misses") {
      misses = true;
    } else if (arg == "--break-misses") {
      breakMisses = true;
    } else if (arg == "--sentence-model" && i + 1 < argc) {
      sentenceFolder = argv[++i];
    } else {
      source.corpus = arg;
    }
  }
  auto quotations = source.read();
  if (quotations.size() > first) quotations.resize(first);
  if (quotations.empty()) {
    std::fprintf(stderr, "no quotations read\n");
    return 1;
  }
  std::unique_ptr<qb::LanguageModel> model;
  if (const qb::Status loaded = qb::loadEnglishModel(qb::defaultModelPath(), &model);
      !loaded.ok()) {
    std::fprintf(stderr, "%s\n", loaded.message().c_str());
    return 1;
  }
  qb::SentenceModel sentenceModel;
  qb::SentenceJudge judge{&sentenceModel, {}};
  if (!sentenceFolder.empty()) {
    if (const qb::Status loaded = sentenceModel.load(sentenceFolder); !loaded.ok()) {
      std::fprintf(stderr, "%s\n", loaded.message().c_str());
      return 1;
    }
  }
  const qb::TextTables textTables;
  qb::SolveResources resources;
  resources.model = model.get();
  resources.sentence = sentenceFolder.empty() ? nullptr : &judge;
  textTables.lendTo(&resources);
  Tally over60, over100;
  std::vector<double> seconds;
  size_t seen = 0;
  for (const auto& q : quotations) {
    const std::string plain = lettersOnly(q.plain);
    if (plain.size() < 60 || seen++ % every != 0) continue;
    const std::string cryptogram = inFives(lettersOnly(q.cipher));
    qb::SolveOptions options;
    options.top = 1;
    const auto start = std::chrono::steady_clock::now();
    const qb::SolveResult result = qb::solveWithoutBreaks(cryptogram, options, resources);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::string first = result.solutions.empty() ? "" : result.solutions[0].text;
    const bool right = lettersOnly(first) == plain;
    const bool breaks = right && wordsOf(first) == wordsOf(q.plain);
    for (Tally* t : {&over60, plain.size() >= 100 ? &over100 : nullptr}) {
      if (!t) continue;
      ++t->count;
      t->right += right;
      t->breaks += breaks;
    }
    if ((misses && !right) || (breakMisses && right && !breaks)) {
      std::printf("plain  %s\nfirst  %s\n       %s%.2f s, %llu climbs%s\n\n", q.plain.c_str(),
                  first.c_str(), wrongLetters(plain, lettersOnly(first)).c_str(), seconds.back(),
                  static_cast<unsigned long long>(result.keys),
                  result.complete ? "" : ", incomplete");
    }
  }
  std::sort(seconds.begin(), seconds.end());
  std::string which = source.name();
  if (first != SIZE_MAX) which += ", its first " + std::to_string(first) + " lines";
  if (every > 1) which += ", every " + std::to_string(every) + "th";
  if (!sentenceFolder.empty()) which += ", read by " + sentenceModel.name();
  std::printf("without word breaks, in groups of five (%s):\n", which.c_str());
  over60.print("60+ letters ");
  over100.print("100+ letters");
  if (!seconds.empty()) {
    double total = 0;
    for (double t : seconds) total += t;
    std::printf("  time: median %.2f s, longest %.2f s, all %.1f s\n", seconds[seconds.size() / 2],
                seconds.back(), total);
  }
  return 0;
}
