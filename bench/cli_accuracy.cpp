// How often the first decoding that `quillenbrooke solve --json --top 1`
// prints is the plain text: the whole corpus through the real program, as a
// user would run it.
//
// Usage: qb_cli_accuracy PROGRAM [CORPUS] [--plain FILE] [--seed N] [--misses]
//   PROGRAM      the quillenbrooke executable
//   CORPUS       cipher TAB plain lines (bench/quotes.tsv by default)
//   --plain FILE plain quotations, one a line, enciphered here with random
//                keys (seeded by --seed, 1 by default), as qb_rank_eval does
//   --misses     also prints every quotation not right first: its cipher,
//                its plain text and the first decoding, if any
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "words/word_lists.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: qb_cli_accuracy PROGRAM [CORPUS] [--plain FILE] [--seed N] [--misses]\n");
    return 2;
  }
  const std::string program = argv[1];
  std::string corpus = QB_CORPUS_PATH, plainFile;
  uint64_t seed = 1;
  bool misses = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--plain" && i + 1 < argc) {
      plainFile = argv[++i];
    } else if (arg == "--misses") {
      misses = true;
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::stoull(argv[++i]);
    } else {
      corpus = arg;
    }
  }
  const auto quotations = plainFile.empty() ? qb::bench::readCorpus(corpus)
                                            : qb::bench::readPlainQuotations(plainFile, seed);
  if (quotations.empty()) {
    std::fprintf(stderr, "no quotations read\n");
    return 1;
  }
  char inputName[] = "/tmp/qb-accuracy-XXXXXX";
  const int fd = mkstemp(inputName);
  if (fd < 0) return 1;
  close(fd);
  {
    std::ofstream input(inputName);
    for (const auto& q : quotations) input << q.cipher << '\n';
  }
  const std::string command = "'" + program + "' solve --json --top 1 --file " + inputName;
  const auto start = std::chrono::steady_clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 1;
  std::vector<nlohmann::json> answers;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    answers.push_back(nlohmann::json::parse(line));
    line.clear();
  }
  pclose(pipe);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  unlink(inputName);
  if (answers.size() != quotations.size()) {
    std::fprintf(stderr, "%zu answers for %zu quotations\n", answers.size(), quotations.size());
    return 1;
  }
  size_t right = 0;
  int64_t searchMillis = 0;
  for (size_t i = 0; i < quotations.size(); ++i) {
    const auto& solutions = answers[i]["solutions"];
    searchMillis += answers[i]["millis"].get<int64_t>();
    const std::string plain = qb::upperCase(quotations[i].plain);
    if (!solutions.empty() && solutions[0]["text"] == plain) {
      ++right;
    } else if (misses) {
      std::printf("cipher %s\nplain  %s\nfirst  %s\n\n", quotations[i].cipher.c_str(),
                  plain.c_str(),
                  solutions.empty() ? "(none)" : solutions[0]["text"].get<std::string>().c_str());
    }
  }
  std::printf(
      "solve --json --top 1: right first for %zu of %zu quotations (%.1f%%); "
      "%.2f s in all, %.2f s of it searching\n",
      right, quotations.size(),
      100.0 * static_cast<double>(right) / static_cast<double>(quotations.size()), seconds,
      static_cast<double>(searchMillis) / 1000);
  return 0;
}
