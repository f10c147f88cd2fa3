#include "rank/wordnet_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <span>

namespace qb {

namespace {

constexpr std::array<const char*, WordNetFiles::kPosCount> kPosNames = {"noun", "verb", "adj",
                                                                        "adv"};

// WordNet's rules of detachment: an ending and what takes its place.
struct Ending {
  std::string_view suffix, replacement;
};
constexpr Ending kNounEndings[] = {{"s", ""},      {"ses", "s"},   {"xes", "x"},   {"zes", "z"},
                                   {"ches", "ch"}, {"shes", "sh"}, {"men", "man"}, {"ies", "y"}};
constexpr Ending kVerbEndings[] = {{"s", ""},   {"ies", "y"}, {"es", "e"},  {"es", ""},
                                   {"ed", "e"}, {"ed", ""},   {"ing", "e"}, {"ing", ""}};
constexpr Ending kAdjectiveEndings[] = {{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}};

std::span<const Ending> endingsOf(WordNetFiles::Pos pos) {
  switch (pos) {
    case WordNetFiles::kNoun:
      return kNounEndings;
    case WordNetFiles::kVerb:
      return kVerbEndings;
    case WordNetFiles::kAdjective:
      return kAdjectiveEndings;
    case WordNetFiles::kAdverb:
      break;
  }
  return {};
}

// The first field of a line: up to its first blank.
std::string_view keyOf(std::string_view line) { return line.substr(0, line.find(' ')); }

}  // namespace

std::vector<std::string_view> wordNetFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t at = 0; at < line.size();) {
    size_t next = line.find(' ', at);
    if (next == std::string_view::npos) next = line.size();
    if (next > at) fields.push_back(line.substr(at, next - at));
    at = next + 1;
  }
  return fields;
}

std::unique_ptr<WordNetFiles> WordNetFiles::open(const std::string& dir, std::string* error) {
  std::unique_ptr<WordNetFiles> files(new WordNetFiles);
  auto map = [&](const std::string& path, Mapped* out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (ok) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      ok = p != MAP_FAILED;
      if (ok) *out = {static_cast<const char*>(p), static_cast<size_t>(st.st_size)};
    }
    close(fd);
    return ok;
  };
  for (size_t p = 0; p < kPosCount; ++p) {
    const std::string name = kPosNames[p];
    for (auto [file, slot] : {std::pair{"index." + name, &files->index_[p]},
                              std::pair{"data." + name, &files->data_[p]},
                              std::pair{name + ".exc", &files->exceptions_[p]}}) {
      if (!map(dir + "/" + file, slot)) {
        *error = dir + "/" + file;
        return nullptr;
      }
    }
  }
  return files;
}

WordNetFiles::~WordNetFiles() {
  auto unmap = [](const Mapped& m) {
    if (m.data) munmap(const_cast<char*>(m.data), m.size);
  };
  for (size_t p = 0; p < kPosCount; ++p) {
    unmap(index_[p]);
    unmap(exceptions_[p]);
    unmap(data_[p]);
  }
}

std::string_view WordNetFiles::lineOf(const Mapped& mapped, std::string_view key) {
  const std::string_view file(mapped.data, mapped.size);
  auto lineEnd = [&](size_t start) {
    const size_t end = file.find('\n', start);
    return end == std::string_view::npos ? file.size() : end;
  };
  // The line sought starts in [lo, hi). Lines of the licence, at the top
  // of an index, start with a blank: their first field is empty, before
  // every key.
  size_t lo = 0, hi = file.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const size_t start = mid == 0 ? 0 : lineEnd(mid - 1) + 1;
    if (start >= hi) {  // no line starts in [mid, hi)
      hi = mid;
      continue;
    }
    // Its first field, or as much of it as tells it from `key`.
    const std::string_view first = keyOf(file.substr(start, key.size() + 1));
    if (first < key) {
      lo = start + 1;  // the next probe finds the next line's start
    } else if (key < first) {
      hi = start;
    } else {
      return file.substr(start, lineEnd(start) - start);
    }
  }
  return {};
}

std::vector<uint32_t> WordNetFiles::senses(std::string_view lemma, Pos pos) const {
  std::vector<uint32_t> offsets;
  const std::string_view line = indexLine(lemma, pos);
  if (line.empty()) return offsets;
  // lemma pos synset_cnt p_cnt [ptr_symbol...] sense_cnt tagsense_cnt
  // synset_offset...
  const std::vector<std::string_view> fields = wordNetFields(line);
  size_t pointers = 0;
  if (fields.size() < 4) return offsets;
  std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), pointers);
  for (size_t f = 4 + pointers + 2; f < fields.size(); ++f) {
    uint32_t offset = 0;
    const auto [end, ec] =
        std::from_chars(fields[f].data(), fields[f].data() + fields[f].size(), offset);
    if (ec == std::errc{}) offsets.push_back(offset);
  }
  return offsets;
}

std::string_view WordNetFiles::synset(Pos pos, uint32_t offset) const {
  const std::string_view file(data_[pos].data, data_[pos].size);
  if (offset >= file.size() || (offset > 0 && file[offset - 1] != '\n')) return {};
  size_t end = file.find('\n', offset);
  if (end == std::string_view::npos) end = file.size();
  return file.substr(offset, end - offset);
}

std::vector<WordNetFiles::Base> WordNetFiles::bases(std::string_view word) const {
  std::vector<Base> out;
  auto add = [&](std::string_view lemma, Pos pos) {
    for (const Base& b : out) {
      if (b.pos == pos && b.lemma == lemma) return;
    }
    out.push_back({std::string(lemma), pos});
  };
  for (size_t p = 0; p < kPosCount; ++p) {
    const auto pos = static_cast<Pos>(p);
    const std::string_view exception = lineOf(exceptions_[p], word);
    if (!exception.empty()) {
      const std::vector<std::string_view> fields = wordNetFields(exception);
      for (size_t f = 1; f < fields.size(); ++f) {
        if (isLemma(fields[f], pos)) add(fields[f], pos);
      }
    }
    if (isLemma(word, pos)) add(word, pos);
    for (const Ending& e : endingsOf(pos)) {
      if (word.size() <= e.suffix.size() || !word.ends_with(e.suffix)) continue;
      std::string base(word.substr(0, word.size() - e.suffix.size()));
      base += e.replacement;
      if (isLemma(base, pos)) add(base, pos);
    }
  }
  return out;
}

}  // namespace qb
