// Chooses the weights of close calls (ranking/close_calls.h) on a set of
// quotations: solves each once ranked by the model alone, keeps its
// likeliest decodings, then tells how often the plain text would come first
// for every weight and window of a grid, the association of each decoding
// found once. Weights are chosen on the corpus only; the held-out sets are
// for checking the choice, through the command line (qb_cli_accuracy).
//
// Besides the grid it prints how often the plain text's association is above
// a wrong decoding's (of those kept, scoring within 8 of the best): a
// measure of the association alone, finer than the grid, whose counts move
// only where a close call turns.
//
// Usage: qb_close_call_tune [CORPUS] [--plain FILE] [--seed N] [--keep N]
//                           [--misses W G] [--ranges G]
//        qb_close_call_tune --pairs WORD...
//   --keep N     keeps the N likeliest decodings of each quotation (5, as
//                the ranking keeps at least)
//   --misses W G lists the quotations not right first with weight W and
//                window G, with their close decodings
//   --ranges G   lists each close call of window G that holds the plain
//                text with the weights that put it first, and its
//                decodings: how far a weight is from turning one
//   --strongest  scores a text by the sum over its words of each one's
//                strongest association with another word, instead of the
//                sum over every pair (close_calls.h)
//   --mean       scores a text by the sum over every pair over the number
//                of its words
//   --pairs      prints the association of every pair of the words
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "engine/text_tables.h"
#include "pipeline/solve.h"
#include "ranking/close_calls.h"
#include "scoring/association.h"
#include "scoring/language_model.h"
#include "words/word_lists.h"

namespace {

struct Candidate {
  std::string text;
  double score;
  double association;
};

struct Case {
  std::string plain;
  std::vector<Candidate> candidates;  // by score, best first
};

// Whether the plain text comes first with these weights.
const Candidate* first(const Case& c, double weight, double window) {
  const Candidate* best = nullptr;
  double bestSum = 0;
  for (const Candidate& d : c.candidates) {
    if (c.candidates[0].score - d.score > window) break;
    const double sum = d.score + weight * d.association;
    if (!best || sum > bestSum) {
      best = &d;
      bestSum = sum;
    }
  }
  return best;
}

// The sum over the distinct words of a text of each one's strongest
// association with another of them; or, when `mean`, the sum over every
// pair of them over their number.
double strongestLinks(const qb::Association& association, const std::string& text,
                      bool mean = false) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if ((c >= 'A' && c <= 'Z') || c == '\'' || c == '*') {
      word += c;
      continue;
    }
    if (!word.empty() && word.find('*') == std::string::npos &&
        std::find(words.begin(), words.end(), word) == words.end()) {
      words.push_back(word);
    }
    word.clear();
  }
  double sum = 0;
  if (mean) {
    for (size_t a = 0; a < words.size(); ++a) {
      for (size_t b = a + 1; b < words.size(); ++b) sum += association.pair(words[a], words[b]);
    }
    return words.empty() ? 0 : sum / static_cast<double>(words.size());
  }
  for (const std::string& a : words) {
    double strongest = 0;
    for (const std::string& b : words) {
      if (a != b) strongest = std::max(strongest, association.pair(a, b));
    }
    sum += strongest;
  }
  return sum;
}

// Whether `d` is among the decodings of `c` within `window` of the best.
bool withinWindow(const Case& c, const Candidate& d, double window) {
  return c.candidates[0].score - d.score <= window;
}

// The plain text among the decodings of `c` within `window`, or null.
const Candidate* plainWithin(const Case& c, double window) {
  for (const Candidate& d : c.candidates) {
    if (d.text == c.plain && withinWindow(c, d, window)) return &d;
  }
  return nullptr;
}

// How often the plain text's association is above, below or equal to a
// wrong decoding's, over the decodings within 8 of the best.
void printAssociationOrder(const std::vector<Case>& cases) {
  size_t above = 0, below = 0, tied = 0;
  for (const Case& c : cases) {
    const Candidate* plain = plainWithin(c, 8);
    if (!plain) continue;
    for (const Candidate& d : c.candidates) {
      if (&d == plain || !withinWindow(c, d, 8)) continue;
      if (plain->association > d.association) {
        ++above;
      } else if (plain->association < d.association) {
        ++below;
      } else {
        ++tied;
      }
    }
  }
  std::printf(
      "plain text's association against a wrong decoding's: above %zu, below %zu, tied %zu\n",
      above, below, tied);
}

// Each close call of `window` that holds the plain text, with the weights
// between which the plain text comes first (none where no weight does):
// score + weight * association above every other decoding's.
void printRanges(const std::vector<Case>& cases, double window) {
  for (const Case& c : cases) {
    const Candidate* plain = plainWithin(c, window);
    if (!plain || c.candidates.size() < 2 || !withinWindow(c, c.candidates[1], window)) continue;
    double low = 0, high = INFINITY;
    for (const Candidate& d : c.candidates) {
      if (&d == plain || !withinWindow(c, d, window)) continue;
      const double score = plain->score - d.score, association = plain->association - d.association;
      if (association > 0) {
        low = std::max(low, -score / association);
      } else if (association < 0) {
        high = std::min(high, score / -association);
      } else if (score < 0) {
        high = -1;
      }
    }
    if (low < high) {
      std::printf("\nweights %.2f to %g: %s\n", low, high, c.plain.c_str());
    } else {
      std::printf("\nno weight: %s\n", c.plain.c_str());
    }
    for (const Candidate& d : c.candidates) {
      if (withinWindow(c, d, window)) {
        std::printf("  %8.3f %7.4f %s\n", d.score, d.association, d.text.c_str());
      }
    }
  }
}

// The resident memory of this process, anonymous and mapped from files, in
// kB, as /proc/self/status tells it.
std::string residentMemory() {
  std::ifstream status("/proc/self/status");
  std::string out;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("RssAnon:") || line.starts_with("RssFile:")) {
      out += (out.empty() ? "" : ", ") + line.substr(0, 8) + " " +
             std::to_string(std::stol(line.substr(8))) + " kB";
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus = QB_CORPUS_PATH, plainFile;
  uint64_t seed = 1;
  double missWeight = -1, missWindow = 0, rangesWindow = -1;
  size_t keep = qb::kCloseCallDecodings;
  std::vector<std::string> pairs;
  bool pairsMode = false, strongest = false, mean = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (pairsMode) {
      pairs.push_back(arg);
    } else if (arg == "--mean") {
      mean = true;
    } else if (arg == "--strongest") {
      strongest = true;
    } else if (arg == "--pairs") {
      pairsMode = true;
    } else if (arg == "--plain" && i + 1 < argc) {
      plainFile = argv[++i];
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::stoull(argv[++i]);
    } else if (arg == "--keep" && i + 1 < argc) {
      keep = std::stoul(argv[++i]);
    } else if (arg == "--ranges" && i + 1 < argc) {
      rangesWindow = std::stod(argv[++i]);
    } else if (arg == "--misses" && i + 2 < argc) {
      missWeight = std::stod(argv[++i]);
      missWindow = std::stod(argv[++i]);
    } else {
      corpus = arg;
    }
  }
  const auto loadStart = std::chrono::steady_clock::now();
  std::unique_ptr<qb::Association> association;
  const qb::Status loaded = qb::loadWordNet(qb::defaultWordNetDir(), &association);
  const double loadMillis =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
          .count();
  if (!association) {
    std::fprintf(stderr, "%s\n", loaded.message().c_str());
    return 2;
  }
  if (pairsMode) {
    for (size_t a = 0; a < pairs.size(); ++a) {
      for (size_t b = a + 1; b < pairs.size(); ++b) {
        std::printf("%-12s %-12s %.4f\n", pairs[a].c_str(), pairs[b].c_str(),
                    association->pair(pairs[a], pairs[b]));
      }
    }
    return 0;
  }
  const auto quotations = plainFile.empty() ? qb::bench::readCorpus(corpus)
                                            : qb::bench::readPlainQuotations(plainFile, seed);
  const qb::WordTables tables =
      qb::loadWordTables(qb::builtinFinalText(), qb::builtinContractionsText());
  std::unique_ptr<qb::LanguageModel> model;
  if (const qb::Status modelLoaded = qb::loadEnglishModel(qb::defaultModelPath(), &model);
      !modelLoaded.ok()) {
    std::fprintf(stderr, "%s\n", modelLoaded.message().c_str());
    return 2;
  }
  const qb::TextTables textTables;
  qb::SolveResources resources;
  resources.tables = &tables;
  resources.model = model.get();
  textTables.lendTo(&resources);
  std::vector<Case> cases;
  double associationSeconds = 0;
  const std::string memoryBefore = residentMemory();
  for (const auto& q : quotations) {
    qb::SolveOptions options;
    options.top = keep;
    const qb::SolveResult result = qb::solve(q.cipher, options, resources);
    Case c{qb::upperCase(q.plain), {}};
    const auto start = std::chrono::steady_clock::now();
    for (const qb::Solution& s : result.solutions) {
      const bool close = *s.score >= *result.solutions[0].score - 8;
      c.candidates.push_back({s.text, *s.score,
                              close && result.solutions.size() > 1
                                  ? (strongest || mean ? strongestLinks(*association, s.text, mean)
                                                       : qb::textAssociation(*association, s.text))
                                  : 0});
    }
    associationSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cases.push_back(std::move(c));
  }
  std::printf("%zu quotations; WordNet opened in %.2f ms; associations %.3f s in all\n",
              cases.size(), loadMillis, associationSeconds);
  std::printf("resident memory before the quotations: %s; after: %s\n", memoryBefore.c_str(),
              residentMemory().c_str());
  printAssociationOrder(cases);
  const double windows[] = {0.5, 1, 1.5, 2, 3, 4, 6};
  const double weights[] = {0, 2, 4, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384};
  std::printf("window\\weight");
  for (double w : weights) std::printf(" %5g", w);
  std::printf("\n");
  for (double g : windows) {
    std::printf("%13g", g);
    for (double w : weights) {
      size_t right = 0;
      for (const Case& c : cases) {
        const Candidate* f = first(c, w, g);
        right += f && f->text == c.plain;
      }
      std::printf(" %5zu", right);
    }
    std::printf("\n");
  }
  if (missWeight >= 0) {
    for (const Case& c : cases) {
      const Candidate* f = first(c, missWeight, missWindow);
      if (f && f->text == c.plain) continue;
      std::printf("\nplain %s\n", c.plain.c_str());
      for (const Candidate& d : c.candidates) {
        std::printf("  %8.3f %7.4f %s\n", d.score, d.association, d.text.c_str());
      }
    }
  }
  if (rangesWindow >= 0) printRanges(cases, rangesWindow);
  return 0;
}
