// Times the sentence model (neural/sentence_model.h) on close calls alone,
// one thread: each line of FILE holds the decodings of one close call,
// TAB apart, as solve asks about them. Prints the model's load, the first
// call (the weights' first touch), then over ROUNDS rounds of every call
// the median and slowest call, the mean, and the positions a call runs
// through the blocks and through the output layer, with the score of every
// call so that two builds can be compared.
//
// Usage: qb_sentence_cost --sentence-model DIR FILE [--rounds N] [--scores]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "neural/sentence_model.h"
#include "neural/token_tree.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::vector<std::string>> readCalls(const std::string& path) {
  std::vector<std::vector<std::string>> calls;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> texts;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      texts.push_back(line.substr(from, tab - from));
    }
    texts.push_back(line.substr(from));
    calls.push_back(std::move(texts));
  }
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  std::string file;
  int rounds = 5;
  bool scores = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sentence-model" && i + 1 < argc) {
      folder = argv[++i];
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::stoi(argv[++i]));
    } else if (a == "--scores") {
      scores = true;
    } else {
      file = a;
    }
  }
  if (folder.empty() || file.empty()) {
    std::fprintf(stderr,
                 "usage: qb_sentence_cost --sentence-model DIR FILE [--rounds N] [--scores]\n");
    return 2;
  }
  const std::vector<std::vector<std::string>> calls = readCalls(file);
  if (calls.empty()) {
    std::fprintf(stderr, "%s: no close calls\n", file.c_str());
    return 2;
  }
  qb::SentenceModel model;
  auto start = std::chrono::steady_clock::now();
  if (qb::Status s = model.load(folder); !s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return 2;
  }
  std::printf("load %.1f ms\n", 1e3 * secondsSince(start));
  start = std::chrono::steady_clock::now();
  const std::vector<double> first = model.log10Probs(calls[0], qb::SentenceCasing::kSentence);
  std::printf("first call %.1f ms\n", 1e3 * secondsSince(start));

  // The positions of each call, as the tree holds them.
  size_t run = 0;
  size_t texts = 0;
  for (const std::vector<std::string>& call : calls) {
    std::vector<std::vector<qb::ByteBpe::TokenId>> sequences;
    for (const std::string& t : call) {
      sequences.push_back(
          model.gpt2().tokenizer().encode(qb::inCasing(t, qb::SentenceCasing::kSentence)));
    }
    qb::TokenTree tree(model.gpt2());
    (void)tree.logProbs(sequences);
    run += tree.size();
    texts += call.size();
  }

  std::vector<double> times;
  std::vector<std::vector<double>> results(calls.size());
  for (int r = 0; r < rounds; ++r) {
    for (size_t c = 0; c < calls.size(); ++c) {
      start = std::chrono::steady_clock::now();
      results[c] = model.log10Probs(calls[c], qb::SentenceCasing::kSentence);
      times.push_back(secondsSince(start));
    }
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (double t : times) total += t;
  std::printf("%zu calls (%zu texts, %.1f positions a call), %d rounds\n", calls.size(), texts,
              static_cast<double>(run) / static_cast<double>(calls.size()), rounds);
  std::printf("a call: median %.1f ms, mean %.1f ms, slowest %.1f ms\n",
              1e3 * sorted[sorted.size() / 2], 1e3 * total / static_cast<double>(times.size()),
              1e3 * sorted.back());
  if (scores) {
    for (const std::vector<double>& call : results) {
      for (size_t i = 0; i < call.size(); ++i) std::printf("%s%.9g", i ? "\t" : "", call[i]);
      std::printf("\n");
    }
  }
  return 0;
}
