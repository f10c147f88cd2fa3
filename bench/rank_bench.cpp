// Benchmarks of ranking: loading the English model, the corpus searched
// with its keys only counted and with them ranked (the difference is the
// ranking's cost; the ranked run also counts how often the first decoding
// is the plain text), and the same for one cryptogram with 42 million keys.
// Then whole solves of the corpus as the command line runs them: in the
// search's order, and ranked, with the wider searches for the ranking.
// And WordNet's associations from a fresh start, as one solve meets them.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "engine/text_tables.h"
#include "pipeline/solve.h"
#include "scoring/association.h"
#include "scoring/language_model.h"
#include "scoring/ranker.h"
#include "search/decryption.h"
#include "words/cipher_words.h"
#include "words/word_lists.h"

namespace {

const qb::WordTables& tables() {
  static const qb::WordTables t =
      qb::loadWordTables(qb::builtinFinalText(), qb::builtinContractionsText());
  return t;
}

const qb::LanguageModel* model() {
  static std::unique_ptr<qb::LanguageModel> model;
  static const qb::Status loaded = qb::loadEnglishModel(qb::defaultModelPath(), &model);
  return model.get();
}

const qb::TextTables& textTables() {
  static const qb::TextTables t;
  return t;
}

qb::SolveResources resources() {
  qb::SolveResources r;
  r.tables = &tables();
  r.model = model();
  textTables().lendTo(&r);
  return r;
}

struct Counter : qb::KeySink {
  uint64_t keys = 0;
  void take(const qb::KeyBatch& batch) override { keys += batch.size(); }
};

// A cryptogram parsed and prepared for its search, with its plain text.
struct Prepared {
  std::unique_ptr<qb::CipherWords> words;
  std::unique_ptr<qb::Decryption> decryption;
  std::string cipher, plain;
};

std::vector<Prepared> prepare(const std::vector<qb::bench::Quotation>& quotations) {
  std::vector<Prepared> out;
  for (const auto& q : quotations) {
    Prepared p;
    p.words = qb::parseCryptogram(q.cipher, tables().words, tables().contractionWords);
    if (p.words->order.empty()) continue;
    p.decryption = std::make_unique<qb::Decryption>(p.words->order, 0.1);
    p.cipher = q.cipher;
    p.plain = qb::upperCase(q.plain);
    out.push_back(std::move(p));
  }
  return out;
}

const std::vector<Prepared>& corpus() {
  static const std::vector<Prepared> c = prepare(qb::bench::readCorpus(QB_CORPUS_PATH));
  return c;
}

const std::vector<Prepared>& manyKeys() {
  static const std::vector<Prepared> c = prepare({{"ABCDE FGHIJ KLM", ""}});
  return c;
}

// The process's peak resident memory so far, in MB.
double peakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_LoadEnglishModel(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<qb::LanguageModel> model;
    const qb::Status loaded = qb::loadEnglishModel(qb::defaultModelPath(), &model);
    if (!loaded.ok()) state.SkipWithError(loaded.message().c_str());
    benchmark::DoNotOptimize(model.get());
  }
}
BENCHMARK(BM_LoadEnglishModel)->Unit(benchmark::kMillisecond);

// Each neighbouring pair of words of the corpus's plain texts, asked of
// WordNet's association loaded afresh: what the first close calls of a
// command line's batch cost, profiles built, nothing yet known.
void BM_WordNetPairs(benchmark::State& state) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& q : qb::bench::readCorpus(QB_CORPUS_PATH)) {
    std::string previous, word;
    for (char c : qb::upperCase(q.plain) + " ") {
      if ((c >= 'A' && c <= 'Z') || c == '\'') {
        word += c;
      } else if (!word.empty()) {
        if (!previous.empty()) pairs.emplace_back(previous, word);
        previous = std::move(word);
        word.clear();
      }
    }
  }
  for (auto _ : state) {
    std::unique_ptr<qb::Association> association;
    if (const qb::Status loaded = qb::loadWordNet(qb::defaultWordNetDir(), &association);
        !loaded.ok()) {
      state.SkipWithError(loaded.message().c_str());
      break;
    }
    double sum = 0;
    for (const auto& [a, b] : pairs) sum += association->pair(a, b);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["pairs"] = static_cast<double>(pairs.size());
}
BENCHMARK(BM_WordNetPairs)->Unit(benchmark::kMillisecond);

void searchAll(benchmark::State& state, const std::vector<Prepared>& cryptograms) {
  uint64_t keys = 0;
  for (auto _ : state) {
    for (const Prepared& p : cryptograms) {
      Counter counter;
      p.decryption->decrypt(counter);
      keys += counter.keys;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(keys));
}

void rankAll(benchmark::State& state, const std::vector<Prepared>& cryptograms) {
  if (!model()) {
    state.SkipWithError("the English model cannot be read");
    return;
  }
  uint64_t keys = 0;
  size_t right = 0, runs = 0;
  for (auto _ : state) {
    for (const Prepared& p : cryptograms) {
      qb::Ranker ranker(*model(), textTables().names().get(), p.words->upper, 1, &tables().words);
      p.decryption->decrypt(ranker);
      const auto best = ranker.best();
      keys += ranker.keys();
      right += !best.empty() && best.front().text == p.plain;
      ++runs;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(keys));
  if (!cryptograms.front().plain.empty()) {
    state.counters["right_first_%"] =
        100.0 * static_cast<double>(right) / static_cast<double>(runs);
  }
  state.counters["peak_MB"] = peakMegabytes();
}

void BM_SearchCorpus(benchmark::State& state) { searchAll(state, corpus()); }
void BM_RankCorpus(benchmark::State& state) { rankAll(state, corpus()); }
void BM_SearchManyKeys(benchmark::State& state) { searchAll(state, manyKeys()); }
void BM_RankManyKeys(benchmark::State& state) { rankAll(state, manyKeys()); }
void solveAll(benchmark::State& state, qb::SolveOrder order) {
  if (!model()) {
    state.SkipWithError("the English model cannot be read");
    return;
  }
  qb::SolveOptions options;
  options.top = 1;
  options.order = order;
  uint64_t keys = 0;
  size_t right = 0, runs = 0;
  for (auto _ : state) {
    for (const Prepared& p : corpus()) {
      const qb::SolveResult result = qb::solve(p.cipher, options, resources());
      keys += result.keys;
      right += !result.solutions.empty() && result.solutions.front().text == p.plain;
      ++runs;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(keys));
  state.counters["right_first_%"] = 100.0 * static_cast<double>(right) / static_cast<double>(runs);
  state.counters["peak_MB"] = peakMegabytes();
}

void BM_SolveCorpusSearchOrder(benchmark::State& state) {
  solveAll(state, qb::SolveOrder::kSearch);
}
void BM_SolveCorpusLikely(benchmark::State& state) { solveAll(state, qb::SolveOrder::kLikely); }

BENCHMARK(BM_SearchCorpus)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RankCorpus)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchManyKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RankManyKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SolveCorpusSearchOrder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SolveCorpusLikely)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
