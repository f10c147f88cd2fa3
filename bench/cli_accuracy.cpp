// How often the first decoding that `quillenbrooke solve --json --top 3`
// prints is the plain text, and what ranking costs: the whole set through
// the real program, as a user would run it, once ranked and once in the
// search's order, and right first once more ranked without WordNet's
// associations (--no-wordnet). Besides right first: how often the
// quotation is right with the attribution after its last " - " aside (the
// whole text where there is none), how often the plain text is among the
// three decodings, how many cryptograms got no decoding at all, and how
// many of all the letters the first decodings have right (none of a
// cryptogram that got no decoding).
//
// Usage: qb_cli_accuracy PROGRAM [CORPUS] [--plain FILE] [--seed N] [--misses]
//                        [--pangram] [--slowest N] [--rounds N]
//                        [--sentence-model DIR]...
//   PROGRAM      the quillenbrooke executable
//   CORPUS       cipher TAB plain lines (bench/quotes.tsv by default)
//   --plain FILE plain quotations, one a line, enciphered here with random
//                keys (seeded by --seed, 1 by default), as qb_rank_eval does
//   --misses     also prints every quotation not right first: its cipher,
//                its plain text, the first decoding, if any, and how many
//                of its letters are wrong
//   --pangram    also times the pangram solved ranked on its own (the best
//                of three runs)
//   --slowest N  lists the N slowest cryptograms ranked (1 by default)
//   --rounds N   runs the ranked batch and the search's order's batch N
//                times each, taking turns (5 by default)
//   --jobs N     has every batch solve N cryptograms at once (default: the
//                program's, one per core)
//   --sentence-model DIR  also runs the batch ranked with that sentence
//                model (once; may be given for several), with its right
//                first, its time against the ranked batch's and its peak
//                resident memory (by /usr/bin/time)
//
// Each batch is one run of the program over the whole set; its wall-clock
// time includes starting the program and loading the model. The time of
// each cryptogram is the one its JSON answer gives (the search's). The
// times given are the medians of the rounds: one run of each is not a
// measurement on a machine whose speed swings by a third within minutes.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "words/word_lists.h"

namespace {

struct Batch {
  std::vector<nlohmann::json> answers;
  double seconds = 0;
};

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs `arguments` of the program, one JSON answer a line.
bool runBatch(const std::string& program, const std::string& arguments, Batch* batch) {
  const std::string command = quoted(program) + " " + arguments;
  const auto start = std::chrono::steady_clock::now();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    batch->answers.push_back(nlohmann::json::parse(line));
    line.clear();
  }
  pclose(pipe);
  batch->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The quotation of a plain text: all of it up to its last " - " (the
// attribution's dash), or all of it when it has none.
std::string quotationPart(const std::string& plain) {
  const size_t dash = plain.rfind(" - ");
  return dash == std::string::npos ? plain : plain.substr(0, dash);
}

size_t letterCount(const std::string& text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
}

// The letters of `plain` that `decoding` has otherwise: all of them when
// there is no decoding, or when it is not as long (it always is where it
// decodes the same cipher).
size_t wrongLetters(const std::string& plain, const std::string& decoding) {
  if (decoding.size() != plain.size()) return letterCount(plain);
  size_t wrong = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    wrong += plain[i] >= 'A' && plain[i] <= 'Z' && decoding[i] != plain[i];
  }
  return wrong;
}

double percent(size_t count, size_t of) {
  return 100.0 * static_cast<double>(count) / static_cast<double>(of);
}

const char kPangram[] = "MJB RAPQW NDUXL TUS EAVYF UKBD MJB OHGC IUZ.";
const char kPangramPlain[] = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG.";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: qb_cli_accuracy PROGRAM [CORPUS] [--plain FILE] [--seed N] [--misses] "
                 "[--pangram] [--slowest N] [--rounds N]\n");
    return 2;
  }
  const std::string program = argv[1];
  std::string corpus = QB_CORPUS_PATH, plainFile;
  uint64_t seed = 1;
  bool misses = false, pangram = false;
  size_t slowest = 1, rounds = 5;
  std::vector<std::string> sentenceModels;
  std::string jobs;  // the --jobs of each batch, or empty
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--plain" && i + 1 < argc) {
      plainFile = argv[++i];
    } else if (arg == "--misses") {
      misses = true;
    } else if (arg == "--pangram") {
      pangram = true;
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::stoull(argv[++i]);
    } else if (arg == "--slowest" && i + 1 < argc) {
      slowest = std::stoull(argv[++i]);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max<size_t>(1, std::stoull(argv[++i]));
    } else if (arg == "--jobs" && i + 1 < argc) {
      jobs = " --jobs " + std::to_string(std::max<size_t>(1, std::stoull(argv[++i])));
    } else if (arg == "--sentence-model" && i + 1 < argc) {
      sentenceModels.push_back(argv[++i]);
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
  const std::string file = jobs + " --file " + inputName;
  // The batches without a sentence model say so, whatever model the
  // program would find by itself.
  const std::string withoutModel = " --no-sentence-model" + file;
  // The two batches take turns, each going first every other round, so
  // that a slow spell of the machine falls on both.
  std::vector<Batch> ranks(rounds), searches(rounds);
  Batch alone;
  bool ran = true;
  for (size_t r = 0; r < rounds && ran; ++r) {
    auto rank = [&] { return runBatch(program, "solve --json --top 3" + withoutModel, &ranks[r]); };
    auto search = [&] {
      return runBatch(program, "solve --json --top 1 --order search" + withoutModel, &searches[r]);
    };
    ran = r % 2 ? search() && rank() : rank() && search();
  }
  ran = ran && runBatch(program, "solve --json --top 1 --no-wordnet" + withoutModel, &alone);
  std::vector<Batch> sentences(sentenceModels.size());
  std::vector<long> sentencePeaks;  // kB
  char peakName[] = "/tmp/qb-accuracy-peak-XXXXXX";
  const int peakFd = mkstemp(peakName);
  if (peakFd >= 0) close(peakFd);
  for (size_t m = 0; m < sentenceModels.size() && ran; ++m) {
    ran =
        runBatch("/usr/bin/time",
                 "-f %M -o " + ::quoted(peakName) + " " + ::quoted(program) +
                     " solve --json --top 3 --sentence-model " + ::quoted(sentenceModels[m]) + file,
                 &sentences[m]);
    std::ifstream peak(peakName);
    long kb = 0;
    peak >> kb;
    sentencePeaks.push_back(kb);
  }
  unlink(peakName);
  unlink(inputName);
  if (!ran) return 1;
  std::vector<const Batch*> all = {&alone};
  for (const Batch& b : sentences) all.push_back(&b);
  for (size_t r = 0; r < rounds; ++r) all.insert(all.end(), {&ranks[r], &searches[r]});
  for (const Batch* b : all) {
    if (b->answers.size() != quotations.size()) {
      std::fprintf(stderr, "%zu answers for %zu quotations\n", b->answers.size(),
                   quotations.size());
      return 1;
    }
  }
  const Batch& ranked = ranks.front();
  std::vector<double> rankedSeconds, searchedSeconds;
  for (size_t r = 0; r < rounds; ++r) {
    rankedSeconds.push_back(ranks[r].seconds);
    searchedSeconds.push_back(searches[r].seconds);
  }
  const double rankedTime = median(rankedSeconds), searchedTime = median(searchedSeconds);
  size_t right = 0, rightAlone = 0, quotationRight = 0, inTop3 = 0, empty = 0;
  size_t letters = 0, lettersRight = 0;
  std::vector<std::pair<int64_t, size_t>> times;  // (millis, quotation)
  for (size_t i = 0; i < quotations.size(); ++i) {
    const auto& solutions = ranked.answers[i]["solutions"];
    std::vector<double> millis;
    for (const Batch& b : ranks) millis.push_back(b.answers[i]["millis"].get<double>());
    times.emplace_back(static_cast<int64_t>(median(millis)), i);
    const std::string plain = qb::upperCase(quotations[i].plain);
    const auto& aloneSolutions = alone.answers[i]["solutions"];
    rightAlone += !aloneSolutions.empty() && aloneSolutions[0]["text"] == plain;
    empty += solutions.empty();
    if (!solutions.empty()) {
      const std::string quotation = quotationPart(plain);
      quotationRight += solutions[0]["text"].get<std::string>().starts_with(quotation);
      inTop3 += std::any_of(solutions.begin(), solutions.end(),
                            [&](const nlohmann::json& s) { return s["text"] == plain; });
    }
    const std::string first = solutions.empty() ? "" : solutions[0]["text"].get<std::string>();
    const size_t wrong = wrongLetters(plain, first);
    letters += letterCount(plain);
    lettersRight += letterCount(plain) - wrong;
    if (!solutions.empty() && first == plain) {
      ++right;
    } else if (misses) {
      std::printf("cipher %s\nplain  %s\nfirst  %s\nwrong  %zu letters\n\n",
                  quotations[i].cipher.c_str(), plain.c_str(),
                  solutions.empty() ? "(none)" : first.c_str(), wrong);
    }
  }
  std::sort(times.begin(), times.end(), [](const auto& a, const auto& b) { return a > b; });
  std::printf(
      "solve --json --top 3: right first for %zu of %zu quotations (%.1f%%); "
      "batch %.2f s ranked, %.2f s in the search's order (%.2fx; medians of %zu runs each)\n",
      right, quotations.size(), percent(right, quotations.size()), rankedTime, searchedTime,
      rankedTime / searchedTime, rounds);
  std::printf(
      "  the quotation right first (its attribution aside) for %zu (%.1f%%); the plain text "
      "among the 3 for %zu (%.1f%%); no decoding for %zu; letters right first %zu of %zu "
      "(%.2f%%)\n",
      quotationRight, percent(quotationRight, quotations.size()), inTop3,
      percent(inTop3, quotations.size()), empty, lettersRight, letters,
      percent(lettersRight, letters));
  std::printf(
      "  without WordNet's associations (--no-wordnet): right first for %zu (%.1f%%); "
      "batch %.2f s\n",
      rightAlone, 100.0 * static_cast<double>(rightAlone) / static_cast<double>(quotations.size()),
      alone.seconds);
  for (size_t m = 0; m < sentenceModels.size(); ++m) {
    size_t rightWith = 0, judged = 0;
    std::string name = sentenceModels[m];
    for (size_t i = 0; i < quotations.size(); ++i) {
      const nlohmann::json& answer = sentences[m].answers[i];
      const auto& solutions = answer["solutions"];
      rightWith += !solutions.empty() && solutions[0]["text"] == qb::upperCase(quotations[i].plain);
      if (answer.contains("sentenceModel")) {
        ++judged;
        name = answer["sentenceModel"];
      }
    }
    std::printf(
        "  with the sentence model %s: right first for %zu (%.1f%%); %zu close calls settled "
        "by it; batch %.2f s (%.2fx the ranked batch); peak resident memory %ld MB\n",
        name.c_str(), rightWith,
        100.0 * static_cast<double>(rightWith) / static_cast<double>(quotations.size()), judged,
        sentences[m].seconds, sentences[m].seconds / rankedTime, sentencePeaks[m] / 1024);
  }
  for (size_t k = 0; k < std::min(slowest, times.size()); ++k) {
    std::printf("  slowest ranked: %.3f s  %s\n", static_cast<double>(times[k].first) / 1000,
                quotations[times[k].second].cipher.c_str());
  }
  if (pangram) {
    double best = 1e9;
    bool rightFirst = false;
    for (int run = 0; run < 3; ++run) {
      Batch one;
      if (!runBatch(program,
                    std::string("solve --json --top 1 --no-sentence-model ") + quoted(kPangram),
                    &one) ||
          one.answers.size() != 1) {
        return 1;
      }
      const auto& solutions = one.answers[0]["solutions"];
      rightFirst = !solutions.empty() && solutions[0]["text"] == kPangramPlain;
      best = std::min(best, one.seconds);
    }
    std::printf("the pangram %s ranked: %.3f s (best of 3 runs, wall clock), %s\n", kPangram, best,
                rightFirst ? "right first" : "NOT right first");
  }
  return 0;
}
