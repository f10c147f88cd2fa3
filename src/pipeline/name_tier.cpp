#include "pipeline/name_tier.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "pipeline/key_search.h"
#include "pipeline/wider_search.h"
#include "scoring/text_scorer.h"

namespace qb {

namespace {

// The entries of `table` with the letter pattern of `letters`, in order.
void addPattern(const WordTable& table, const std::string& letters, CandidateCache::List* out) {
  const WordList* list = table.list(letters.size());
  if (list == nullptr) return;
  for (uint32_t i : list->withPatternOf(letters)) out->push_back((*list)[i]);
}

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Candidate lists kept apart from those of the dictionary alone.
constexpr int kWordOrName = 100;

}  // namespace

bool quotationDoubtful(const LanguageModel& model, const NameList& names,
                       std::string_view upperText, const WordTable* dictionary,
                       const RankedDecoding& decoding) {
  TextScorer scorer(model, names, upperText, dictionary);
  const Key::Table key = keyTableOf(decoding.key);
  std::string text;
  for (const TextScorer::Token& token : scorer.tokens()) {
    if (token.name) continue;
    decodeInto(token.cipher, key, &text);
    if (!scorer.word(text).real) return true;
  }
  return false;
}

std::unique_ptr<CipherWords> nameTierWords(const CipherWords& parsed, const WordTables& tables,
                                           const NameList& names) {
  auto named = std::make_unique<CipherWords>();
  named->upper = parsed.upper;
  named->words.reserve(parsed.words.size());
  for (const Word& w : parsed.words) {
    if (w.isContraction()) {
      named->words.push_back(w);
      continue;
    }
    const std::string& letters = w.getEncWord();
    std::shared_ptr<const CandidateCache::List>* cached =
        named->cache.find(Word::findPattern(letters), kWordOrName);
    if (!*cached) {
      auto list = std::make_shared<CandidateCache::List>();
      // The dictionary's words first: the search tries the names after them.
      addPattern(tables.words, letters, list.get());
      if (letters.size() == 1) {
        for (size_t c = 0; c < kAlphabet.size(); ++c) {
          const std::string_view letter = kAlphabet.substr(c, 1);
          if (std::find(list->begin(), list->end(), letter) == list->end()) list->push_back(letter);
        }
      } else {
        addPattern(names.table(), letters, list.get());
      }
      *cached = std::move(list);
    }
    named->words.emplace_back(letters, *cached, tables.words, tables.contractionWords);
  }
  named->order.reserve(named->words.size());
  for (const Word& w : named->words) named->order.push_back(&w);
  std::stable_sort(named->order.begin(), named->order.end(), [](const Word* a, const Word* b) {
    return a->getNumPossibleWords() < b->getNumPossibleWords();
  });
  return named;
}

NameTierOutcome searchNameTier(const NameTierSearch& s) {
  NameTierOutcome outcome;
  const std::vector<RankedDecoding> best = s.ranker.best(1);
  if (best.empty() ||
      !quotationDoubtful(s.model, s.ranker.names(), s.words.upper, &s.tables.words, best.front())) {
    return outcome;
  }
  outcome.ran = true;
  const std::unique_ptr<CipherWords> named = nameTierWords(s.words, s.tables, s.ranker.names());
  PreparedCandidates prepared;
  const KeySearch search(named->order, s.share, s.known, &prepared);
  {
    std::atomic<bool> stop{false};
    const Stopper::Target target(s.stopper, &stop);
    SearchControl control = s.control;
    control.cancel = &stop;
    // Cut short by its steps, a search that a second thread helped would
    // hand on more or fewer keys by timing: one thread.
    control.helperThread = false;
    control.steps = &outcome.steps;
    control.progress = [&](const SearchProgress& p) {
      if (p.steps >= kNameTierSteps) stop = true;
    };
    s.ranker.startSearch();
    search.run(s.sink, control);
    outcome.stopped = s.stopper.fired();
  }
  if (outcome.stopped || search.skipBudget() < 0) return outcome;
  const WiderOutcome wider = searchWider({*named,
                                          search.skipBudget(),
                                          true,
                                          s.known,
                                          prepared,
                                          s.sink,
                                          s.ranker,
                                          s.model,
                                          &s.tables.words,
                                          s.stopper,
                                          s.control,
                                          {},
                                          true});
  outcome.stopped = wider.stopped;
  outcome.steps += wider.steps;
  return outcome;
}

}  // namespace qb
