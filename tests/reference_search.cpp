/*
 * Finds substitution keys for a cryptogram by plain recursion and writes a solver's report from
 * them, as a baseline that a faster search can be compared with. The search takes the cipher words
 * in the order given, tries each candidate that fits the letters decided so far, and leaves a word
 * out only when no candidate leads to a key. The report splits the text into words, orders them by
 * candidate count, runs that search and groups the decoded texts by score. A limit on calls ends
 * searches that grow too large, and callers then get an empty optional instead of a partial
 * answer.
 */
#include "tests/reference_search.h"

#include <array>
#include <map>
#include <memory>

namespace qb::testing {

namespace {

using KeyPtr = std::shared_ptr<Key>;
using Used = std::array<bool, 26>;

// Thrown from any depth of the recursion to abandon the whole search at once; referenceKeys turns
// it into nullopt.
struct TooLong {};

// Serves one search: the call count is never reset, and the word list is held by reference, so it
// must outlive the object.
class ReferenceSearch {
 public:
  ReferenceSearch(const std::vector<const Word*>& words, double accuracy, uint64_t maxCalls)
      : words_(words), accuracy_(accuracy), maxCalls_(maxCalls) {}

  // Needs i to be a valid index, so the word list may not be empty. The result is never empty: it
  // holds either keys in candidate order or a single bad key, which is why callers need to look
  // only at the front.
  std::vector<KeyPtr> decrypt(int i, const KeyPtr& key, int skipCount, const Used& used) {
    if (++calls_ > maxCalls_) throw TooLong{};
    const int n = static_cast<int>(words_.size());
    const std::string& cipher = words_[static_cast<size_t>(i)]->getEncWord();
    const auto& candidates = words_[static_cast<size_t>(i)]->getPossibleWords();
    const std::string partial = replace(cipher, key->getKey());
    std::vector<std::string> possible;
    for (std::string_view c : candidates) {
      // Candidates keep their order, and one listed twice stays twice, so its keys come out twice
      // as well.
      if (isPossibility(c, partial, used)) possible.emplace_back(c);
    }
    bool counted = false;
    if (possible.empty()) {
      ++skipCount;
      counted = true;
    }
    // Checked before going deeper, so a branch over budget costs no further calls.
    if (!withinBudget(skipCount, n)) return badList();
    if (i == n - 1) {
      std::vector<KeyPtr> result;
      for (const std::string& c : possible) {
        auto k = std::make_shared<Key>();
        k->addInfo(cipher, c, *key);
        result.push_back(k);
      }
      // The last word may be left out too; the key built so far is then the answer.
      if (possible.empty()) result.push_back(key);
      return result;
    }
    std::vector<KeyPtr> result;
    for (const std::string& c : possible) {
      auto k = std::make_shared<Key>();
      k->addInfo(cipher, c, *key);
      // Each candidate marks its letters in its own copy, so the next candidate does not see them
      // as taken.
      Used u = used;
      for (char ch : c) u[static_cast<size_t>(ch - 'A')] = true;
      std::vector<KeyPtr> sub = decrypt(i + 1, k, skipCount, u);
      if (sub.front()->isBadKey()) continue;
      for (const KeyPtr& s : sub) result.push_back(s);
    }
    // Candidates fitted but all failed further on, so the word now counts as left out. A word
    // without candidates was counted above and must not be counted twice.
    if (result.empty() && !counted) ++skipCount;
    if (!withinBudget(skipCount, n)) return badList();
    if (!result.empty()) return result;
    std::vector<KeyPtr> sub = decrypt(i + 1, key, skipCount, used);
    if (sub.front()->isBadKey()) return sub;
    std::vector<KeyPtr> copy;
    for (const KeyPtr& s : sub) copy.push_back(s);
    return copy;
  }

 private:
  // Every cipher character must be A to Z, since it indexes the table directly.
  static std::string replace(const std::string& cipher, const Key::Table& table) {
    std::string partial;
    for (char c : cipher) {
      const char e = table[static_cast<size_t>(c - 'A')];
      partial += (e >= 'A' && e <= 'Z') ? e : '*';
    }
    return partial;
  }
  // A decided position must match exactly; an open one may not take a plain letter that another
  // cipher letter already has.
  static bool isPossibility(std::string_view candidate, const std::string& partial,
                            const Used& used) {
    for (size_t k = 0; k < candidate.size(); ++k) {
      const char p = partial[k];
      const char x = candidate[k];
      if (p != '*') {
        if (x != p) return false;
      } else if (used[static_cast<size_t>(x - 'A')]) {
        return false;
      }
    }
    return true;
  }
  bool withinBudget(int skipCount, int n) const {
    // The limit itself is allowed: with 0.34 and 8 words, 2 left out (0.25) pass and 3 (0.375) do
    // not.
    return static_cast<double>(skipCount) / static_cast<double>(n) <= accuracy_;
  }
  static std::vector<KeyPtr> badList() {
    auto bad = std::make_shared<Key>();
    bad->makeBad();
    return {bad};
  }

  const std::vector<const Word*>& words_;
  const double accuracy_;
  const uint64_t maxCalls_;
  uint64_t calls_ = 0;
};

}  // namespace

std::optional<std::vector<Key>> referenceKeys(const std::vector<const Word*>& words,
                                              double accuracy, uint64_t maxCalls,
                                              const Key::Table& start) {
  ReferenceSearch search(words, accuracy, maxCalls);
  Used used{};
  for (char plain : start) {
    // Letters given at the start are taken from the outset, so no other cipher letter can be
    // decided as one of them.
    if (isDecided(plain)) used[static_cast<size_t>(plain - 'A')] = true;
  }
  try {
    std::vector<Key> keys;
    for (const KeyPtr& k : search.decrypt(0, std::make_shared<Key>(start), 0, used)) {
      keys.push_back(*k);
    }
    return keys;
  } catch (const TooLong&) {
    return std::nullopt;
  }
}

std::optional<std::string> referenceReport(std::string_view text, const WordTable& words,
                                           const WordTable& contractionWords, double accuracy,
                                           uint64_t maxCalls) {
  std::string out = "Parsing input...";
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  std::vector<std::unique_ptr<Word>> inputOrder;
  std::string token;
  bool inToken = false;
  auto finish = [&] {
    if (inToken) inputOrder.push_back(std::make_unique<Word>(token, words, contractionWords));
    token.clear();
    inToken = false;
  };
  for (char c : upper) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      finish();
      continue;
    }
    // Any character that is not a separator starts a word, so "42" gives a word with no letters,
    // which still counts towards the share left out.
    inToken = true;
    if ((c >= 'A' && c <= 'Z') || c == '\'') token += c;
  }
  finish();
  // Repeated selection of the first word with the fewest candidates.
  std::vector<const Word*> remaining;
  for (const auto& w : inputOrder) remaining.push_back(w.get());
  std::vector<const Word*> searchOrder;
  while (!remaining.empty()) {
    int m = remaining[0]->getNumPossibleWords();
    size_t at = 0;
    for (size_t i = 0; i < remaining.size(); ++i) {
      // Strictly fewer, so ties keep input order: counts 3, 1, 1 are taken as second, third,
      // first.
      if (remaining[i]->getNumPossibleWords() < m) {
        m = remaining[i]->getNumPossibleWords();
        at = i;
      }
    }
    searchOrder.push_back(remaining[at]);
    remaining.erase(remaining.begin() + static_cast<long>(at));
  }
  out += "complete.\nCracking Cryptogram...";
  std::vector<Key> keys;
  if (searchOrder.empty()) {
    Key bad;
    bad.makeBad();
    keys.push_back(bad);
  } else {
    std::optional<std::vector<Key>> found = referenceKeys(searchOrder, accuracy, maxCalls);
    if (!found) return std::nullopt;
    keys = std::move(*found);
  }
  out += "complete.\nSorting possibilities...";
  bool allBad = true;
  long long count = 0;
  std::map<int, std::vector<std::string>> buckets;
  for (const Key& key : keys) {
    if (!key.isBadKey()) allBad = false;
    std::string solution;
    long long unresolved = 0;
    for (char c : upper) {
      if (c >= 'A' && c <= 'Z') {
        const char e = key.getKey()[static_cast<size_t>(c - 'A')];
        if (e >= 'A' && e <= 'Z') {
          solution += e;
        } else {
          solution += '*';
          ++unresolved;
        }
      } else {
        solution += c;
      }
    }
    // An empty text has no words and so only the bad key, which is never
    // shown; its score would divide by zero.
    const double score =
        upper.empty()
            ? 0.0
            : 100.0 - (static_cast<double>(unresolved) / static_cast<double>(upper.size())) * 100.0;
    // The score is cut to a whole number, so 1 and 2 open letters in 300 characters (99.67 and
    // 99.33) share bucket 99, in search order.
    buckets[static_cast<int>(score)].push_back(solution);
    ++count;
  }
  out += "complete.\n";
  if (allBad) {
    out += "No solutions were found. Try increasing the allowed amount of unknown words\n";
    return out;
  }
  out += std::to_string(count) +
         (count == 1 ? " possible solution was found.\n" : " possible solutions were found.\n");
  out += "Best solution(s):\n\n";
  // The map is ordered by score, so its last bucket is the best one.
  for (const std::string& s : buckets.rbegin()->second) out += s + "\n";
  out += "\nIt took <time>\n";
  return out;
}

}  // namespace qb::testing
