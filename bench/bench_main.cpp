// Micro-benchmarks: loading the word lists, building cipher words, and
// whole cracking runs over the quotation corpus and a few hard sentences.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>

#include "bench/corpus.h"
#include "console/report_printer.h"
#include "pipeline/cracking_run.h"
#include "words/word.h"
#include "words/word_lists.h"

namespace {

// Swallows the report while reporting success for each write, so the stream over it doesn't turn
// bad and the formatting still runs and is timed.
class NullBuffer : public std::streambuf {
 protected:
  // An ordinary character returned as it came means success; only end-of-file would mean failure.
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Loads on the first call and keeps the tables until the program ends, so later callers pay
// nothing for them.
const qb::WordTables& tables() {
  static const qb::WordTables t =
      qb::loadWordTables(qb::builtinFinalText(), qb::builtinContractionsText());
  return t;
}

// Each call gets its own printer, so no printer state passes between runs. The buffer is declared
// before the stream, which keeps a pointer to it and must be destroyed first.
void crack(const std::string& text) {
  static NullBuffer buffer;
  static std::ostream nowhere(&buffer);
  qb::ReportPrinter printer(nowhere, false);
  qb::crackCryptogram(text, tables().words, tables().contractionWords, {}, printer);
}

void BM_LoadBuiltinWordLists(benchmark::State& state) {
  for (auto _ : state) {
    // Loads afresh instead of calling tables(), whose kept copy would leave nothing to measure.
    qb::WordTables t = qb::loadWordTables(qb::builtinFinalText(), qb::builtinContractionsText());
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(qb::builtinFinalText().size()));
}
BENCHMARK(BM_LoadBuiltinWordLists)->Unit(benchmark::kMillisecond);

void BM_BuildCipherWords(benchmark::State& state) {
  const char* words[] = {"ABCDEFG", "XYZ", "HELLO", "DON'T", "ABCDEFGHIJ", "Q"};
  for (auto _ : state) {
    // A new cache for each iteration: with one kept across them, later iterations could find the
    // work of earlier ones already done. The words of one iteration share it.
    qb::CandidateCache cache;
    for (const char* w : words) {
      qb::Word word(w, tables().words, tables().contractionWords, &cache);
      benchmark::DoNotOptimize(word.getNumPossibleWords());
    }
  }
  // The 6 is the length of the array above and must change with it.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 6);
}
BENCHMARK(BM_BuildCipherWords);

void BM_CrackCorpus(benchmark::State& state) {
  // Static, so the file is read once even if the library calls this function again.
  static const auto quotations = qb::bench::readCorpus(QB_CORPUS_PATH);
  if (quotations.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    for (const auto& q : quotations) crack(q.cipher);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(quotations.size()));
}
// One iteration is a whole pass over the corpus; without the fixed count the library could repeat
// it to fill its minimum time.
BENCHMARK(BM_CrackCorpus)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CrackSentence(benchmark::State& state, const char* text) {
  // Called for its side effect: the word lists are loaded before the clock starts, not inside the
  // first timed run.
  tables();
  for (auto _ : state) crack(text);
}
BENCHMARK_CAPTURE(BM_CrackSentence, pangram, "MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// 41.9 million keys, nearly all of them best: the report is the work.
BENCHMARK_CAPTURE(BM_CrackSentence, many_keys, "ABCDE FGHIJ KLM")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The two slowest quotations of the three sets in the console: 13.7 and
// 10.3 million keys, every one of them best.
BENCHMARK_CAPTURE(BM_CrackSentence, dream_it, "UE RZK TPX AGDPH UM, RZK TPX AZ UM.")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CrackSentence, cease_to_dream, "UPNJ ZTX ANDCN OT IQNDR ZTX ANDCN OT KHEN")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// No fixed count here, so the library picks the number of iterations itself.
BENCHMARK_CAPTURE(BM_CrackSentence, short_quote,
                  "CUG WKRN EGWERG DUW KGMGF IJXR JFG CUWOG DUW KGMGF CFN.")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
