// Ranks the decodings of every quotation of a corpus and prints how often
// the likeliest one is the plain text, and what ranking costs in time.
//
// Each cryptogram is searched twice: once with its keys only counted, once
// with them ranked; the difference is the cost of ranking.
//
// Usage: qb_rank_eval [CORPUS] [--plain FILE] [--seed N] [--skip F]
//                     [--model PATH] [--verbose]
//   CORPUS       cipher TAB plain lines (the shared corpus by default)
//   --plain FILE plain quotations, one a line, enciphered here with random
//                keys (seeded by --seed, 1 by default)
//   --text T     one cryptogram alone (for timing a long run; no accuracy)
//   --reach      also count the quotations whose plain text some key gives
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "scoring/language_model.h"
#include "scoring/ranker.h"
#include "search/decryption.h"
#include "search/encipher.h"
#include "words/cipher_words.h"
#include "words/name_list.h"
#include "words/word_lists.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Counter : qb::KeySink {
  uint64_t keys = 0;
  void take(const qb::KeyBatch& batch) override { keys += batch.size(); }
};

// Whether some key decodes to the plain text, an undecided letter matching
// any: the best a ranking can do.
struct Reach : qb::KeySink {
  std::string_view upper, plain;
  bool found = false;
  void take(const qb::KeyBatch& batch) override {
    for (size_t i = 0; i < batch.size() && !found; ++i) {
      const std::string text = qb::solutionText(upper, batch.key(i).getKey());
      found = text.size() == plain.size();
      for (size_t j = 0; j < text.size() && found; ++j) {
        found = text[j] == '*' || text[j] == plain[j];
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string corpus = QB_CORPUS_PATH, plainFile, text, modelPath = qb::defaultModelPath();
  uint64_t seed = 1;
  double skip = 0.1;
  bool verbose = false, reachToo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--plain" && hasValue) {
      plainFile = argv[++i];
    } else if (arg == "--text" && hasValue) {
      text = argv[++i];
    } else if (arg == "--seed" && hasValue) {
      seed = std::stoull(argv[++i]);
    } else if (arg == "--skip" && hasValue) {
      skip = std::stod(argv[++i]);
    } else if (arg == "--model" && hasValue) {
      modelPath = argv[++i];
    } else if (arg == "--reach") {
      reachToo = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else {
      corpus = arg;
    }
  }
  const auto quotations = !text.empty()        ? std::vector<qb::bench::Quotation>{{text, ""}}
                          : !plainFile.empty() ? qb::bench::readPlainQuotations(plainFile, seed)
                                               : qb::bench::readCorpus(corpus);
  if (quotations.empty()) {
    std::fprintf(stderr, "no quotations read\n");
    return 1;
  }
  const qb::WordTables tables =
      qb::loadWordTables(qb::builtinFinalText(), qb::builtinContractionsText());
  const qb::NameList names(qb::builtinNamesText(), qb::builtinInitialsText());
  const auto loadStart = Clock::now();
  std::unique_ptr<qb::LanguageModel> model;
  const qb::Status loaded = qb::loadEnglishModel(modelPath, &model);
  const double loadSeconds = secondsSince(loadStart);
  if (!model) {
    std::fprintf(stderr, "%s\n", loaded.message().c_str());
    return 2;
  }

  size_t right = 0, solved = 0, reachable = 0;
  double searchSeconds = 0, rankedSeconds = 0;
  uint64_t keys = 0;
  for (const auto& q : quotations) {
    const auto words = qb::parseCryptogram(q.cipher, tables.words, tables.contractionWords);
    if (words->order.empty()) continue;
    const qb::Decryption decryption(words->order, skip);
    Counter counter;
    auto start = Clock::now();
    decryption.decrypt(counter);
    searchSeconds += secondsSince(start);
    keys += counter.keys;

    start = Clock::now();
    qb::Ranker ranker(*model, names, words->upper, 1, &tables.words);
    decryption.decrypt(ranker);
    const auto best = ranker.best();
    rankedSeconds += secondsSince(start);

    const std::string want = qb::upperCase(q.plain);
    if (reachToo) {
      Reach reach;
      reach.upper = words->upper;
      reach.plain = want;
      decryption.decrypt(reach);
      reachable += reach.found;
    }
    const bool ok = !best.empty() && best.front().text == want;
    solved += !best.empty();
    right += ok;
    if (verbose && !ok) {
      std::printf("want %s\n got %s\n", want.c_str(),
                  best.empty() ? "-" : best.front().text.c_str());
    }
  }
  const size_t n = quotations.size();
  std::printf("quotations %zu  solved %zu  right first %zu (%.1f%%)\n", n, solved, right,
              100.0 * static_cast<double>(right) / static_cast<double>(n));
  if (reachToo) std::printf("plain text among the keys' decodings: %zu\n", reachable);
  std::printf("keys %llu  search %.3f s  ranked search %.3f s  ranking overhead %.1f%%\n",
              static_cast<unsigned long long>(keys), searchSeconds, rankedSeconds,
              100.0 * (rankedSeconds - searchSeconds) / searchSeconds);
  std::printf("model load %.3f s\n", loadSeconds);
  return 0;
}
