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
// Usage: make_names MODEL FINAL SCOWL_DIR WORDNET_DIR NAMES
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

// SCOWL's lists of proper names kept: English and American spellings, sizes
// up to 80 (the larger sizes are mostly rare surnames and places).
const char* const kScowlLists[] = {"english-proper-names.35",  "english-proper-names.40",
                                   "english-proper-names.50",  "english-proper-names.60",
                                   "english-proper-names.70",  "english-proper-names.80",
                                   "american-proper-names.50", "american-proper-names.80"};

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
void addWordNetPeople(const std::string& dataNoun, std::set<std::string>* names) {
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
      std::istringstream parts(word);
      while (std::getline(parts, part, '_')) {
        if (!part.empty() && part[0] >= 'A' && part[0] <= 'Z') addName(part, names);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s MODEL FINAL SCOWL_DIR WORDNET_DIR NAMES\n", argv[0]);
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
  addWordNetPeople(std::string(argv[4]) + "/data.noun", &names);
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
  std::fprintf(stderr, "%zu names (%zu from SCOWL)\n", scored.size(), fromScowl);
  ngram_model_free(model);
  logmath_free(logmath);
  return 0;
}
