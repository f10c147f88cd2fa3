// Measures the sentence model (ranking/sentence_settle.h) on a set of
// quotations and chooses its weight: solves each once, ranked as the
// command line ranks (the 3-gram with WordNet's association), keeps its
// likeliest decodings, scores them with the sentence model in each casing,
// then tells how often the plain text comes first without the sentence
// model and with it, for each casing, number of decodings and weight of a
// grid, asked on close calls only or on every cryptogram. It also times the
// sentence model per close call (one thread, the decodings of a call
// scored together: as many as solve asks about, and twenty), its load, and
// prints the peak resident memory.
//
// Weights are chosen on the corpus and attributed.tsv only; the held-out
// sets are for checking the choice.
//
// Usage: qb_sentence_tune --sentence-model DIR [CORPUS] [--plain FILE] [--seed N]
//                         [--jobs N] [--misses WEIGHT]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/corpus.h"
#include "engine/text_tables.h"
#include "neural/sentence_model.h"
#include "pipeline/solve.h"
#include "ranking/sentence_settle.h"
#include "scoring/association.h"
#include "scoring/language_model.h"
#include "words/word_lists.h"

namespace {

constexpr size_t kKept = 20;
constexpr qb::SentenceCasing kCasings[] = {qb::SentenceCasing::kLower,
                                           qb::SentenceCasing::kSentence};
const char* const kCasingNames[] = {"lower", "sentence"};
constexpr size_t kDecodings[] = {2, 3, 4, 5, 10, 20};
constexpr double kWeights[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 5.0, 100.0};

struct Candidate {
  std::string text;
  double score;        // the 3-gram's
  double sentence[2];  // the sentence model's, by casing
};

struct Case {
  std::string plain;
  std::string first;  // without the sentence model
  bool close = false;
  std::vector<Candidate> candidates;  // by the 3-gram's score, best first
};

// The first text of `c` by score + weight * sentence over its first
// `decodings` candidates.
const std::string& judged(const Case& c, size_t casing, size_t decodings, double weight) {
  const Candidate* best = nullptr;
  double bestSum = 0;
  for (size_t i = 0; i < c.candidates.size() && i < decodings; ++i) {
    const Candidate& d = c.candidates[i];
    const double sum = d.score + weight * d.sentence[casing];
    if (!best || sum > bestSum) {
      best = &d;
      bestSum = sum;
    }
  }
  return best ? best->text : c.first;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  qb::bench::QuotationSource source(QB_CORPUS_PATH);
  std::string folder;
  size_t jobs = 4;
  double missWeight = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (source.takeOption(argc, argv, &i)) continue;
    if (arg == "--sentence-model" && i + 1 < argc) {
      folder = argv[++i];
    } else if (arg == "--jobs" && i + 1 < argc) {
      jobs = std::max(1ul, std::stoul(argv[++i]));
    } else if (arg == "--misses" && i + 1 < argc) {
      missWeight = std::stod(argv[++i]);
    } else {
      source.corpus = arg;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: qb_sentence_tune --sentence-model DIR [CORPUS] [--plain FILE]\n");
    return 2;
  }
  qb::SentenceModel sentenceModel;
  const auto loadStart = std::chrono::steady_clock::now();
  const qb::Status loaded = sentenceModel.load(folder);
  const double loadMillis =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
          .count();
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s\n", loaded.message().c_str());
    return 2;
  }
  std::unique_ptr<qb::Association> association;
  std::unique_ptr<qb::LanguageModel> model;
  const qb::Status associationLoaded = qb::loadWordNet(qb::defaultWordNetDir(), &association);
  const qb::Status modelLoaded = qb::loadEnglishModel(qb::defaultModelPath(), &model);
  if (!association || !model) {
    std::fprintf(stderr, "%s%s\n", associationLoaded.message().c_str(),
                 modelLoaded.message().c_str());
    return 2;
  }
  association->prepare();
  const qb::WordTables tables =
      qb::loadWordTables(qb::builtinFinalText(), qb::builtinContractionsText());
  const std::vector<qb::bench::Quotation> quotations = source.read();
  const qb::TextTables textTables;
  qb::SolveResources resources;
  resources.tables = &tables;
  resources.model = model.get();
  resources.association = association.get();
  textTables.lendTo(&resources);

  std::vector<Case> cases(quotations.size());
  std::vector<double> closeMillis;  // the sentence model's time per close call
  std::vector<double> askedMillis;  // the same for as many decodings as solve asks about
  std::mutex mutex;
  std::atomic<size_t> next{0};
  const auto batchStart = std::chrono::steady_clock::now();
  auto work = [&] {
    for (size_t i; (i = next++) < quotations.size();) {
      qb::SolveOptions options;
      options.top = kKept;
      options.helperThread = false;
      const qb::SolveResult result = qb::solve(quotations[i].cipher, options, resources);
      Case& c = cases[i];
      c.plain = qb::upperCase(quotations[i].plain);
      if (result.solutions.empty()) continue;
      c.first = result.solutions[0].text;
      c.close = result.confidence && result.confidence->close;
      for (const qb::Solution& s : result.solutions) c.candidates.push_back({s.text, *s.score, {}});
      std::stable_sort(c.candidates.begin(), c.candidates.end(),
                       [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
      std::vector<std::string> texts;
      for (const Candidate& d : c.candidates) texts.push_back(d.text);
      if (c.close) {
        const qb::SentenceWeights asked;
        const std::vector<std::string> first(
            texts.begin(),
            texts.begin() + static_cast<std::ptrdiff_t>(std::min(asked.decodings, texts.size())));
        const auto start = std::chrono::steady_clock::now();
        (void)sentenceModel.log10Probs(first, asked.casing);
        const double millis =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::lock_guard lock(mutex);
        askedMillis.push_back(millis);
      }
      for (size_t casing = 0; casing < 2; ++casing) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<double> scores = sentenceModel.log10Probs(texts, kCasings[casing]);
        const double millis =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        for (size_t k = 0; k < scores.size(); ++k) c.candidates[k].sentence[casing] = scores[k];
        if (casing == 1 && c.close) {
          std::lock_guard lock(mutex);
          closeMillis.push_back(millis);
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t j = 0; j < jobs; ++j) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  const double batchSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - batchStart).count();

  size_t baseline = 0, close = 0, plainAmong = 0;
  for (const Case& c : cases) {
    baseline += c.first == c.plain;
    close += c.close;
    for (size_t k = 0; k < c.candidates.size() && k < 10; ++k) {
      if (c.candidates[k].text == c.plain) {
        ++plainAmong;
        break;
      }
    }
  }
  const size_t n = cases.size();
  std::printf(
      "%s with %s: %zu quotations, %zu close calls; right first without it %zu (%.1f%%); "
      "plain text among the 10 likeliest %zu\n",
      source.name().c_str(), sentenceModel.name().c_str(), n, close, baseline,
      100.0 * static_cast<double>(baseline) / static_cast<double>(n), plainAmong);
  for (const bool always : {false, true}) {
    for (size_t casing = 0; casing < 2; ++casing) {
      std::printf("%-8s %-6s", kCasingNames[casing], always ? "always" : "close");
      for (double weight : kWeights) std::printf(" %6.2f", weight);
      std::printf("\n");
      for (size_t decodings : kDecodings) {
        std::printf("  %2zu decodings   ", decodings);
        for (double weight : kWeights) {
          size_t right = 0;
          for (const Case& c : cases) {
            const std::string& first =
                c.close || always ? judged(c, casing, decodings, weight) : c.first;
            right += first == c.plain;
          }
          std::printf(" %6zu", right);
        }
        std::printf("\n");
      }
    }
  }
  const auto printMillis = [&](std::vector<double>& millis, size_t decodings) {
    std::sort(millis.begin(), millis.end());
    if (millis.empty()) return;
    double total = 0;
    for (double m : millis) total += m;
    std::printf(
        "sentence model per close call (%zu decodings, one thread): mean %.0f ms, median "
        "%.0f ms, slowest %.0f ms\n",
        decodings, total / static_cast<double>(millis.size()), millis[millis.size() / 2],
        millis.back());
  };
  printMillis(askedMillis, qb::SentenceWeights{}.decodings);
  printMillis(closeMillis, kKept);
  std::printf("the model loaded in %.0f ms\n", loadMillis);
  std::printf(
      "batch of %zu jobs, ranked and every cryptogram scored twice: %.1f s; peak resident "
      "memory %.0f MB\n",
      jobs, batchSeconds, peakMegabytes());
  if (missWeight >= 0) {
    const qb::SentenceWeights defaults;
    const size_t casing = defaults.casing == qb::SentenceCasing::kLower ? 0 : 1;
    for (const Case& c : cases) {
      const std::string& first =
          c.close ? judged(c, casing, defaults.decodings, missWeight) : c.first;
      if (first != c.plain) {
        std::printf("miss%s: %s\n  got %s\n", c.close ? " (close)" : "", c.plain.c_str(),
                    first.c_str());
      }
    }
  }
  return 0;
}
