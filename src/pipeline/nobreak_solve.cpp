#include "pipeline/nobreak_solve.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/lazy.h"
#include "base/watch.h"
#include "nobreaks/letter_run.h"
#include "nobreaks/nobreak_search.h"
#include "nobreaks/word_segmenter.h"
#include "ranking/sentence_settle.h"
#include "scoring/text_scorer.h"
#include "search/key.h"
#include "words/attribution.h"

namespace qb {

namespace {

using Clock = std::chrono::steady_clock;

// How much the climbs weigh the split into words against the letters.
constexpr double kWordWeight = 1.0;
// Climbs from random keys that must end at the same best decoding.
constexpr int kAgreeing = 3;
// Decodings kept by the search and scored word by word.
constexpr size_t kKept = 16;

Key::Table keyTable(const PlainOf& key, const std::vector<uint8_t>& cipher) {
  Key::Table table{};
  for (uint8_t c : cipher) table[c] = static_cast<char>('A' + key[c]);
  return table;
}

// The cryptogram with the word breaks of a split, as the English model
// reads it: where the split has initials, the text from the first of them
// on is an attribution, each initial followed by a full stop
// ("... BOYS. - P. J. OROURKE"), so that it is read as a name.
std::string scoredText(std::string_view cryptogram, const std::vector<size_t>& parts,
                       const std::vector<bool>& initials) {
  std::string text = withBreaks(cryptogram, parts, nullptr);
  const auto first = std::find(initials.begin(), initials.end(), true);
  const auto opens = static_cast<size_t>(first - initials.begin());
  if (first == initials.end() || opens == 0 || parts.size() - opens > kAttributionWords) {
    return text;
  }
  std::string marked;
  size_t part = 0;
  for (size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size() && text[at] != ' ') {
      marked += text[at];
      continue;
    }
    if (initials[part]) marked += '.';
    if (++part == opens) marked += '.';
    if (at < text.size()) marked += part == opens ? " - " : " ";
  }
  return marked;
}

// A text of cipher letters decoded by `table`, each letter in its case.
std::string decoded(std::string_view text, const Key::Table& table) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = table[static_cast<size_t>(c - 'A')];
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(table[static_cast<size_t>(c - 'a')] - 'A' + 'a');
    }
  }
  return out;
}

// A decoding with the word breaks of a split and, when `scored`, scored by
// the English model; then, when `readAs` is given, it maps the decoding's
// text to the text the model read (the attribution marked, see
// scoredText).
Solution splitPass(std::string_view cryptogram, const std::vector<uint8_t>& cipher,
                   const NoBreakCandidate& candidate, const std::vector<size_t>& parts,
                   const std::vector<bool>& initials, const SolveResources& resources, bool scored,
                   std::unordered_map<std::string, std::string>* readAs) {
  const Key::Table table = keyTable(candidate.key, cipher);
  Solution solution{withBreaks(cryptogram, parts, &candidate.key), keyText(table), std::nullopt};
  if (scored) {
    const std::string read = scoredText(cryptogram, parts, initials);
    TextScorer scorer(*resources.model, resources.names->get(), read);
    solution.score = scorer.score(table);
    if (readAs) readAs->insert_or_assign(solution.text, decoded(read, table));
  }
  return solution;
}

// A decoding split into words (its likeliest split), as above.
Solution wordPass(std::string_view cryptogram, const std::vector<uint8_t>& cipher,
                  const NoBreakCandidate& candidate, const SolveResources& resources, bool scored,
                  std::unordered_map<std::string, std::string>* readAs = nullptr) {
  std::vector<bool> initials;
  const std::vector<size_t> parts =
      resources.segmenter->get().split(candidate.plain.data(), candidate.plain.size(), &initials);
  return splitPass(cryptogram, cipher, candidate, parts, initials, resources, scored, readAs);
}

// For the sentence model: the likeliest decoding's next likeliest splits
// (kSplitsRead in all with the likeliest), so that it chooses the word
// breaks as well as the letters. Chosen by measuring with
// bench/nobreak_accuracy.cpp: eight splits got no more letters right than four,
// and the splits of the second decoding too lost a line.
constexpr size_t kSplitsRead = 4;

// The next likeliest splits of `candidate` that read the same letters as
// initials as its likeliest (where one reads an attribution, the others
// read it alike: a split that reads the initials as words frees their
// letters), scored, each once (none whose text `seen` holds, which it then
// holds).
void addOtherSplits(std::string_view cryptogram, const std::vector<uint8_t>& cipher,
                    const NoBreakCandidate& candidate, const SolveResources& resources,
                    std::unordered_map<std::string, std::string>* readAs,
                    std::vector<std::string>* seen, std::vector<Solution>* out) {
  const std::vector<WordSegmenter::Split> splits = resources.segmenter->get().bestSplits(
      candidate.plain.data(), candidate.plain.size(), 4 * kSplitsRead);
  auto initialLetters = [](const WordSegmenter::Split& split) {
    std::vector<size_t> at;
    size_t letter = 0;
    for (size_t i = 0; i < split.parts.size(); letter += split.parts[i++]) {
      if (split.initials[i]) at.push_back(letter);
    }
    return at;
  };
  if (splits.empty()) return;
  const std::vector<size_t> initials = initialLetters(splits[0]);
  size_t taken = 0;
  for (const WordSegmenter::Split& split : splits) {
    if (taken == kSplitsRead) break;
    if (initialLetters(split) != initials) continue;
    ++taken;
    Solution solution = splitPass(cryptogram, cipher, candidate, split.parts, split.initials,
                                  resources, true, readAs);
    if (std::find(seen->begin(), seen->end(), solution.text) != seen->end()) continue;
    seen->push_back(solution.text);
    out->push_back(std::move(solution));
  }
}

// Climbs from the likeliest decoding under the English model itself: a
// swap of two cipher letters' plain letters (or a plain letter no other
// uses) is kept when the text, split anew, is likelier. This settles the
// letters that occur once or twice, which the letter statistics can hardly
// tell apart, by the words around them.
// Stops at the deadline or on the cancel flag, keeping what it has.
NoBreakCandidate polished(std::string_view cryptogram, const std::vector<uint8_t>& cipher,
                          NoBreakCandidate best, double score,
                          const NoBreakSearchSettings& settings, const SolveResources& resources) {
  const std::array<int, 26>& known = settings.known;
  std::array<bool, 26> present{};
  for (uint8_t c : cipher) present[c] = true;
  bool improved = true;
  while (improved) {
    improved = false;
    for (uint8_t a = 0; a < 26; ++a) {
      if (Clock::now() >= settings.deadline || (settings.cancel && settings.cancel->load())) {
        return best;
      }
      for (uint8_t b = a + 1; b < 26; ++b) {
        if (known[a] >= 0 || known[b] >= 0 || (!present[a] && !present[b])) continue;
        NoBreakCandidate trial = best;
        std::swap(trial.key[a], trial.key[b]);
        for (size_t i = 0; i < cipher.size(); ++i) trial.plain[i] = trial.key[cipher[i]];
        const double s = *wordPass(cryptogram, cipher, trial, resources, true).score;
        if (s > score + 1e-9) {
          best = std::move(trial);
          score = s;
          improved = true;
        }
      }
    }
  }
  return best;
}

// Longer texts are not polished: their letter statistics settle them, and
// a round of swaps would take long.
constexpr size_t kPolishedLetters = 600;

}  // namespace

SolveResult solveWithoutBreaks(std::string_view cryptogram, const SolveOptions& options,
                               const SolveResources& resources) {
  const SentenceJudge* sentence = resources.sentence;
  const Clock::time_point start = Clock::now();
  Watch watch;
  watch.start();
  SolveResult result;
  result.breaksKept = false;
  const std::vector<uint8_t> cipher = letterCodes(cryptogram);
  if (cipher.empty()) return result;

  NoBreakSearchSettings settings;
  for (size_t c = 0; c < 26; ++c) {
    settings.known[c] = isDecided(options.known[c]) ? options.known[c] - 'A' : -1;
  }
  settings.wordWeight = kWordWeight;
  settings.threads = options.helperThread ? 2 : 1;
  settings.keep = std::max(kKept, options.top);
  settings.agreeing = kAgreeing;
  std::chrono::milliseconds budget = kNoBreakBudget;
  if (options.timeLimit) budget = std::min(budget, *options.timeLimit);
  settings.deadline = start + budget;
  settings.cancel = options.cancel;
  settings.seed = std::hash<std::string_view>{}(cryptogram);
  if (options.progress) {
    settings.progress = [&](const NoBreakProgress& p) {
      std::vector<Solution> sofar;
      for (size_t i = 0; i < p.best->size() && i < options.top; ++i) {
        sofar.push_back(wordPass(cryptogram, cipher, (*p.best)[i], resources, false));
      }
      const auto millis =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      SolveProgress progress{p.climbs, millis, nullptr};
      progress.solutions = &sofar;
      progress.breaksKept = false;
      options.progress(progress);
    };
  }
  const NoBreakSearchOutcome outcome =
      searchWithoutBreaks(resources.quadgrams->get(), resources.segmenter->get(), cipher, settings);

  std::vector<NoBreakCandidate> candidates = outcome.best;
  std::unordered_map<std::string, std::string> readAs;
  // The decoding of each solution's text, for its other splits.
  std::unordered_map<std::string, size_t> decodingOf;
  for (size_t i = 0; i < candidates.size(); ++i) {
    result.solutions.push_back(
        wordPass(cryptogram, cipher, candidates[i], resources, true, &readAs));
    decodingOf.emplace(result.solutions.back().text, i);
  }
  auto likelier = [](const Solution& a, const Solution& b) { return *a.score > *b.score; };
  if (!candidates.empty() && cipher.size() <= kPolishedLetters &&
      !(options.cancel && options.cancel->load())) {
    size_t first = 0;
    for (size_t i = 1; i < candidates.size(); ++i) {
      if (likelier(result.solutions[i], result.solutions[first])) first = i;
    }
    NoBreakCandidate best = polished(cryptogram, cipher, candidates[first],
                                     *result.solutions[first].score, settings, resources);
    if (best.plain != candidates[first].plain) {
      Solution solution = wordPass(cryptogram, cipher, best, resources, true, &readAs);
      std::erase_if(result.solutions, [&](const Solution& s) { return s.text == solution.text; });
      decodingOf.insert_or_assign(solution.text, candidates.size());
      candidates.push_back(std::move(best));
      result.solutions.push_back(std::move(solution));
    }
  }
  std::stable_sort(result.solutions.begin(), result.solutions.end(), likelier);
  result.cancelled = options.cancel && options.cancel->load();
  if (sentence && result.solutions.size() >= 2 && !result.cancelled) {
    if (Status ready = sentence->model->ready(); !ready.ok()) {
      result.solutions.clear();
      result.status = std::move(ready);
      return result;
    }
    // The sentence model reads the likeliest decodings with their word
    // breaks, as the 3-gram read them, and the first with its next
    // likeliest word breaks too; its score is added to the 3-gram's as on
    // a close call.
    if (result.solutions.size() > sentence->weights.decodings) {
      result.solutions.resize(sentence->weights.decodings);
    }
    std::vector<std::string> seen;
    for (const Solution& s : result.solutions) seen.push_back(s.text);
    std::vector<Solution> others;
    addOtherSplits(cryptogram, cipher, candidates[decodingOf.at(result.solutions[0].text)],
                   resources, &readAs, &seen, &others);
    std::move(others.begin(), others.end(), std::back_inserter(result.solutions));
    std::stable_sort(result.solutions.begin(), result.solutions.end(), likelier);
    std::unordered_map<std::string, std::string> shown;
    std::vector<RankedDecoding> likeliest;
    for (Solution& s : result.solutions) {
      std::string read = std::move(readAs[s.text]);
      shown.emplace(read, std::move(s.text));
      likeliest.push_back({std::move(read), std::move(s.key), *s.score});
    }
    SentenceWeights weights = sentence->weights;
    weights.decodings = likeliest.size();
    SentenceReader reader(*sentence->model);
    SentenceSettled settled =
        settleBySentence(std::move(likeliest), reader, weights, weights.decodings);
    // Each decoding once, with the word breaks that read best.
    result.solutions.clear();
    for (size_t i = 0; i < settled.decodings.size() && result.solutions.size() < options.top; ++i) {
      RankedDecoding& d = settled.decodings[i];
      if (std::any_of(result.solutions.begin(), result.solutions.end(),
                      [&](const Solution& s) { return s.key == d.key; })) {
        continue;
      }
      result.solutions.push_back(
          {std::move(shown[d.text]), std::move(d.key), d.score, settled.sums[i]});
    }
    result.sentenceModel = sentence->model->name();
  }
  if (result.solutions.size() > options.top) result.solutions.resize(options.top);
  watch.stop();
  result.millis = watch.getTime();
  result.keys = outcome.climbs;
  result.fewLetters = cipher.size() < kFewLetters;
  result.complete = outcome.converged && !result.cancelled && !result.fewLetters;
  return result;
}

}  // namespace qb
