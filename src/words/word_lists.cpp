#include "words/word_lists.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qb {

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

namespace {

// The lines of a text held in memory, by the same rule as LineReader (CR,
// LF and CR LF each end a line; a last line without an end counts), in one
// pass without a stream.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    fn(std::string(text.substr(at, end - at)));
    if (end == text.size()) return;
    at = end + 1;
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
  }
}

}  // namespace

WordTables loadWordTables(std::string_view dictionaryText, std::string_view contractionsText) {
  WordTables tables;
  forEachLine(dictionaryText, [&](std::string line) {
    if (line.size() < kDictionarySlots) tables.words.add(std::move(line));
  });
  forEachLine(contractionsText, [&](std::string line) {
    if (line.size() < kContractionSlots) tables.contractionWords.add(upperCase(line));
  });
  return tables;
}

Status readWholeFile(const std::string& path, std::string* text) {
  text->clear();
  errno = 0;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    const int error = errno;
    const std::string message = "cannot read " + path + ": " + std::strerror(error);
    return error == ENOENT ? Status::NotFound(message) : Status::IoError(message);
  }
  char chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text->append(chunk, got);
  if (std::ferror(file.get())) {
    text->clear();
    return Status::IoError("cannot read " + path + ": " + std::strerror(errno));
  }
  return {};
}

Status loadStartupWordTables(const std::string& dir, WordTables* tables) {
  struct Source {
    std::string_view name;
    std::string_view builtin;
    bool found = false;
    std::string text;
  };
  Source sources[] = {{kDictionaryFileName, builtinFinalText(), false, {}},
                      {kContractionsFileName, builtinContractionsText(), false, {}}};
  // Both files are read before either is loaded, so that a bad second file
  // is reported before any work is done. A file that is not there is no
  // failure: the built-in list stands in for it.
  for (Source& s : sources) {
    std::string path = dir.empty() ? std::string(s.name) : dir + "/" + std::string(s.name);
    const Status read = readWholeFile(path, &s.text);
    if (!read.ok() && !read.isNotFound()) return read;
    s.found = read.ok();
  }
  auto text = [](const Source& s) -> std::string_view {
    return s.found ? std::string_view(s.text) : s.builtin;
  };
  *tables = loadWordTables(text(sources[0]), text(sources[1]));
  return {};
}

std::string wordListProblem(std::string_view text, bool contractions) {
  const size_t slots = contractions ? kContractionSlots : kDictionarySlots;
  size_t number = 0;
  std::string problem;
  forEachLine(text, [&](const std::string& line) {
    ++number;
    if (!problem.empty()) return;
    const bool letters = std::all_of(line.begin(), line.end(), [&](char c) {
      return (c >= 'A' && c <= 'Z') || c == '\'' || (contractions && c >= 'a' && c <= 'z');
    });
    if (line.empty()) {
      problem = "line " + std::to_string(number) + " is empty";
    } else if (!letters) {
      problem = "line " + std::to_string(number) + " is not a word of " +
                (contractions ? "letters" : "capital letters A to Z") + " and apostrophes";
    } else if (line.size() >= slots) {
      problem = "line " + std::to_string(number) + " is longer than " + std::to_string(slots - 1) +
                " letters";
    }
  });
  if (problem.empty() && number == 0) problem = "it holds no entries";
  return problem;
}

Status loadNamedWordTables(const WordListFiles& files, WordTables* tables) {
  std::string texts[2];
  const std::string* paths[2] = {&files.words, &files.contractions};
  for (size_t i = 0; i < 2; ++i) {
    const std::string& path = *paths[i];
    if (path.empty()) continue;
    if (Status read = readWholeFile(path, &texts[i]); !read.ok()) return read;
    const std::string problem = wordListProblem(texts[i], i == 1);
    if (!problem.empty()) return Status::InvalidArgument(path + ": " + problem);
  }
  *tables = loadWordTables(
      files.words.empty() ? builtinFinalText() : std::string_view(texts[0]),
      files.contractions.empty() ? builtinContractionsText() : std::string_view(texts[1]));
  return {};
}

}  // namespace qb
