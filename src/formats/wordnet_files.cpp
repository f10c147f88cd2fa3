#include "formats/wordnet_files.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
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

std::string_view WordNetFields::next() {
  const size_t start = rest_.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest_ = {};
    return {};
  }
  const size_t end = std::min(rest_.find(' ', start), rest_.size());
  const std::string_view field = rest_.substr(start, end - start);
  rest_.remove_prefix(end);
  return field;
}

Status WordNetFiles::open(const std::string& dir, std::unique_ptr<WordNetFiles>* opened) {
  opened->reset();
  std::unique_ptr<WordNetFiles> files(new WordNetFiles);
  // Lines are found by 32-bit offsets; WordNet's largest file is 15 MB.
  constexpr uint64_t kMaxSize = UINT32_MAX;
  for (size_t p = 0; p < kPosCount; ++p) {
    const std::string name = kPosNames[p];
    for (auto [file, slot] : {std::pair{"index." + name, &files->index_[p].file},
                              std::pair{"data." + name, &files->data_[p]},
                              std::pair{name + ".exc", &files->exceptions_[p].file}}) {
      if (Status s = slot->open(dir + "/" + file, kMaxSize); !s.ok()) return s;
    }
  }
  *opened = std::move(files);
  return {};
}

namespace {

// A key's hash is taken a byte at a time (FNV-1a), so that tabling a file
// hashes each key as it looks for the key's end, then mixed so that its
// high half, which a slot holds, spreads.
constexpr uint64_t kHashStart = 0xcbf29ce484222325u;
uint64_t hashStep(uint64_t hash, char c) {
  return (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3u;
}
uint64_t slotOf(uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdu;
  hash ^= hash >> 33;
  return hash >> 32 << 32;
}

// The high half of a key's hash, as a slot of a keyed file's table holds it.
uint64_t slotHash(std::string_view key) {
  uint64_t hash = kHashStart;
  for (char c : key) hash = hashStep(hash, c);
  return slotOf(hash);
}

}  // namespace

void WordNetFiles::table() const {
  std::array<const Keyed*, 2 * kPosCount> keyed;
  for (size_t p = 0; p < kPosCount; ++p) {
    keyed[2 * p] = &index_[p];
    keyed[2 * p + 1] = &exceptions_[p];
  }
  size_t total = 0;
  for (const Keyed* k : keyed) {
    k->bytes = FileBytes(k->file);
    const std::string_view file = textOf(*k);
    // Counted line by line: lines are long, and memchr passes over a
    // line's bytes many at a time.
    size_t lines = 1;
    for (size_t at = file.find('\n'); at != std::string_view::npos; at = file.find('\n', at + 1)) {
      ++lines;
    }
    k->first = total;
    k->size = 16;
    while (k->size < 2 * lines) k->size *= 2;
    total += k->size;
  }
  tables_.assign(total, 0);
  for (const Keyed* k : keyed) {
    const std::string_view file = textOf(*k);
    uint64_t* const slots = tables_.data() + k->first;
    const size_t mask = k->size - 1;
    // Each line's slot is far from the last one's: the slots of the next
    // few lines are fetched while one is put in.
    constexpr size_t kAhead = 16;
    std::array<uint64_t, kAhead> ahead;
    size_t lines = 0;
    auto put = [&](uint64_t line) {
      size_t i = (line >> 32) & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = line;
    };
    for (size_t start = 0; start < file.size();) {
      // The key, up to the line's first blank, then the rest of the line.
      uint64_t hash = kHashStart;
      size_t at = start;
      for (; at < file.size() && file[at] != ' ' && file[at] != '\n'; ++at) {
        hash = hashStep(hash, file[at]);
      }
      size_t end = file.find('\n', at);
      if (end == std::string_view::npos) end = file.size();
      if (file[start] != ' ' && end > start) {
        const uint64_t line = slotOf(hash) | (start + 1);
        __builtin_prefetch(slots + ((line >> 32) & mask), 1);
        if (lines >= kAhead) put(ahead[lines % kAhead]);
        ahead[lines++ % kAhead] = line;
      }
      start = end + 1;
    }
    for (size_t j = lines > kAhead ? lines - kAhead : 0; j < lines; ++j) put(ahead[j % kAhead]);
  }
}

size_t WordNetFiles::find(const Keyed& keyed, std::string_view key) const {
  prepare();
  const std::string_view file = textOf(keyed);
  const uint64_t* const slots = tables_.data() + keyed.first;
  const size_t mask = keyed.size - 1;
  const uint64_t hash = slotHash(key);
  for (size_t i = (hash >> 32) & mask; slots[i] != 0; i = (i + 1) & mask) {
    const size_t start = (slots[i] & 0xffffffff) - 1;
    if ((slots[i] >> 32 << 32) == hash && keyOf(file.substr(start, key.size() + 1)) == key) {
      return start;
    }
  }
  return std::string_view::npos;
}

std::string_view WordNetFiles::lineOf(const Keyed& keyed, std::string_view key) const {
  const size_t start = find(keyed, key);
  const std::string_view file = textOf(keyed);
  if (start == std::string_view::npos) return {};
  return file.substr(start, file.find('\n', start) - start);
}

std::vector<uint32_t> WordNetFiles::senses(std::string_view lemma, Pos pos) const {
  std::vector<uint32_t> offsets;
  const std::string_view line = indexLine(lemma, pos);
  if (line.empty()) return offsets;
  // lemma pos synset_cnt p_cnt [ptr_symbol...] sense_cnt tagsense_cnt
  // synset_offset...
  WordNetFields fields(line);
  fields.skip(3);
  const std::string_view count = fields.next();
  if (count.empty()) return offsets;
  size_t pointers = 0;
  std::from_chars(count.data(), count.data() + count.size(), pointers);
  fields.skip(pointers);
  fields.skip(2);
  for (std::string_view field = fields.next(); !field.empty(); field = fields.next()) {
    uint32_t offset = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), offset);
    if (ec == std::errc{}) offsets.push_back(offset);
  }
  return offsets;
}

size_t WordNetFiles::senseCount(std::string_view lemma, Pos pos) const {
  WordNetFields fields(indexLine(lemma, pos));
  fields.skip(2);
  const std::string_view count = fields.next();
  size_t senses = 0;
  std::from_chars(count.data(), count.data() + count.size(), senses);
  return senses;
}

std::string WordNetFiles::synset(Pos pos, uint32_t offset) const {
  const OpenFile& file = data_[pos];
  std::string line;
  if (offset >= file.size()) return line;
  // Read from the byte before, which must end a line (unless the line is
  // the file's first), in chunks up to the line's end.
  char chunk[512];
  uint64_t at = offset > 0 ? offset - 1 : 0;
  size_t got = file.readAt(at, sizeof chunk, chunk);
  size_t from = 0;
  if (offset > 0) {
    if (got == 0 || chunk[0] != '\n') return line;
    from = 1;
  }
  for (;;) {
    const char* begin = chunk + from;
    const auto* end = static_cast<const char*>(std::memchr(begin, '\n', got - from));
    line.append(begin, end ? end : chunk + got);
    if (end || got < sizeof chunk) return line;
    at += got;
    got = file.readAt(at, sizeof chunk, chunk);
    from = 0;
  }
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
      WordNetFields fields(exception);
      fields.skip(1);
      for (std::string_view base = fields.next(); !base.empty(); base = fields.next()) {
        if (isLemma(base, pos)) add(base, pos);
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
