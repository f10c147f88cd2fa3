// Builds data/names.txt, the names list of the ranked solve: given names,
// surnames and places from SCOWL's proper-name lists (Debian scowl), and the
// people of WordNet 3.0 (Debian wordnet-base): the words of the noun
// instances filed under noun.person (KEATS, TOLKIEN, EDISON, KHAYYAM).
//
// One name a line, "NAME log10p", most probable first (ties in alphabetical
// order): its unigram log10 probability in CMU's US English word 3-gram
// model (Debian pocketsphinx-en-us, read by sphinxbase) where the model
// knows it, else kUnknownScore. Only names of two letters or more made of
// the letters A-Z are kept (apostrophes and hyphens are dropped from a name
// that holds them: O'ROURKE is OROURKE to the list, as a cipher word of its
// letters finds it), and none that the dictionary lists.
//
// INITIALS: the initials WordNet's people give each surname, one pair a
// line, "SURNAME INITIALS", in alphabetical order: the first letters of the
// capitalised parts before the surname of each of a person's words, titles
// aside (G._B._Shaw and George_Bernard_Shaw give SHAW GB,
// Sir_Winston_Leonard_Spenser_Churchill CHURCHILL WLS).
//
// Usage: make_names MODEL FINAL SCOWL_DIR WORDNET_DIR NAMES INITIALS
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A name the word model lacks: rarer than the dictionary's rare words
// (words1.txt gives them -7), so that a name wins only where the letters
// call for it.
constexpr double kUnknownScore = -7.5;

// SCOWL's lists of proper names kept: English and American spellings, every
// size (the largest hold the rare surnames that attributions are full of),
// and the capitalised words of sizes up to 50 (MORAVIA, KREMLIN).
const char* const kScowlLists[] = {
    "english-proper-names.35",  "english-proper-names.40",  "english-proper-names.50",
    "english-proper-names.60",  "english-proper-names.70",  "english-proper-names.80",
    "english-proper-names.95",  "american-proper-names.50", "american-proper-names.80",
    "american-proper-names.95", "english-upper.10",         "english-upper.35",
    "english-upper.40",         "english-upper.50"};

// A name's letters upper-cased, or "" when it holds anything but letters,
// apostrophes, hyphens and full stops.
std::string letters(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      out += c;
    } else if (c != '\'' && c != '-' && c != '.') {
      return "";
    }
  }
  return out;
}

void addName(const std::string& name, std::set<std::string>* names) {
  if (name.size() < 2) return;
  if (name.size() >= 2 && name.ends_with("'s")) return;  // a possessive
  const std::string l = letters(name);
  if (l.size() >= 2) names->insert(l);
}

// WordNet's person instances: each synset of lexicographer file 18
// (noun.person) with an instance hypernym (@i), each part of each of its
// words that begins with a capital (John_Ronald_Reuel_Tolkien gives JOHN,
// RONALD, REUEL, TOLKIEN).
// Parts of a person's name that are no given names.
const std::set<std::string> kTitles = {"Sir",       "Lord",    "Lady",  "Dame", "Saint",
                                       "St.",       "King",    "Queen", "Pope", "Prince",
                                       "Princess",  "Emperor", "Czar",  "Tsar", "General",
                                       "President", "Mr.",     "Mrs.",  "Dr."};

void addInitials(const std::vector<std::string>& parts,
                 std::set<std::pair<std::string, std::string>>* initials) {
  if (parts.size() < 2) return;
  const std::string surname = letters(parts.back());
  if (surname.size() < 2) return;
  std::string given;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty() || part[0] < 'A' || part[0] > 'Z' || kTitles.count(part)) continue;
    given += part[0];
  }
  if (!given.empty()) initials->emplace(surname, given);
}

void addWordNetPeople(const std::string& dataNoun, std::set<std::string>* names,
                      std::set<std::pair<std::string, std::string>>* initials) {
  std::ifstream in(dataNoun);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ' ') continue;  // the licence
    std::istringstream fields(line);
    std::string offset, file, type, countHex;
    fields >> offset >> file >> type >> countHex;
    if (file != "18" || line.find(" @i ") == std::string::npos) continue;
    const unsigned long count = std::stoul(countHex, nullptr, 16);
    for (unsigned long i = 0; i < count; ++i) {
      std::string word, lexId;
      fields >> word >> lexId;
      std::string part;
      std::istringstream split(word);
      std::vector<std::string> parts;
      while (std::getline(split, part, '_')) {
        parts.push_back(part);
        if (!part.empty() && part[0] >= 'A' && part[0] <= 'Z') addName(part, names);
      }
      addInitials(parts, initials);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s MODEL FINAL SCOWL_DIR WORDNET_DIR NAMES INITIALS\n", argv[0]);
    return 2;
  }
  err_set_logfp(nullptr);
  logmath_t* logmath = logmath_init(1.0001, 0, 0);
  ngram_model_t* model = ngram_model_read(nullptr, argv[1], NGRAM_AUTO, logmath);
  if (model == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::set<std::string> dictionary;
  {
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      dictionary.insert(line);
    }
  }
  std::set<std::string> names;
  for (const char* list : kScowlLists) {
    std::ifstream in(std::string(argv[3]) + "/" + list);
    if (!in) {
      std::fprintf(stderr, "cannot read %s/%s\n", argv[3], list);
      return 1;
    }
    for (std::string line; std::getline(in, line);) addName(line, &names);
  }
  const size_t fromScowl = names.size();
  std::set<std::pair<std::string, std::string>> initials;
  addWordNetPeople(std::string(argv[4]) + "/data.noun", &names, &initials);
  if (names.size() == fromScowl) {
    std::fprintf(stderr, "no people read from %s/data.noun\n", argv[4]);
    return 1;
  }
  std::vector<std::pair<double, std::string>> scored;
  for (const std::string& name : names) {
    if (dictionary.count(name)) continue;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    const int32 id = ngram_wid(model, lower.c_str());
    double score = kUnknownScore;
    if (id != ngram_unknown_wid(model)) {
      int32 used = 0;
      score = std::log10(logmath_exp(logmath, ngram_ng_score(model, id, nullptr, 0, &used)));
    }
    scored.emplace_back(score, name);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::FILE* out = std::fopen(argv[5], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[5]);
    return 1;
  }
  for (const auto& [score, name] : scored) std::fprintf(out, "%s %.2f\n", name.c_str(), score);
  std::fclose(out);
  out = std::fopen(argv[6], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[6]);
    return 1;
  }
  for (const auto& [surname, given] : initials) {
    std::fprintf(out, "%s %s\n", surname.c_str(), given.c_str());
  }
  std::fclose(out);
  std::fprintf(stderr, "%zu names (%zu from SCOWL), initials of %zu people\n", scored.size(),
               fromScowl, initials.size());
  ngram_model_free(model);
  logmath_free(logmath);
  return 0;
}
