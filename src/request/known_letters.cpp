#include "request/known_letters.h"

#include "words/cipher_words.h"

namespace qb {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The letter A-Z of a one-letter text in either case, or 0.
char letterOf(std::string_view s) {
  // A longer text such as "QE" gives 0, as an empty one does, and the caller reports both as a
  // malformed pair.
  if (s.size() != 1) return 0;
  const char c = s[0];
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? c : 0;
}

}  // namespace

Status addKnownLetters(std::string_view text, Key::Table* known) {
  if (trimmed(text).empty()) return {};
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view pair =
        trimmed(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    const size_t equals = pair.find('=');
    const char cipher =
        equals == std::string_view::npos ? 0 : letterOf(trimmed(pair.substr(0, equals)));
    const char plain =
        equals == std::string_view::npos ? 0 : letterOf(trimmed(pair.substr(equals + 1)));
    if (cipher == 0 || plain == 0) {
      return Status::InvalidArgument("malformed pair \"" + std::string(pair) +
                                     "\": expected CIPHER=PLAIN, such as Q=E");
    }
    char& entry = (*known)[static_cast<size_t>(cipher - 'A')];
    if (isDecided(entry) && entry != plain) {
      return Status::InvalidArgument(std::string("the cipher letter ") + cipher +
                                     " is given as both " + entry + " and " + plain);
    }
    for (size_t other = 0; other < known->size(); ++other) {
      if ((*known)[other] == plain && static_cast<char>('A' + other) != cipher) {
        return Status::InvalidArgument(std::string("the plain letter ") + plain +
                                       " is given to both " + static_cast<char>('A' + other) +
                                       " and " + cipher);
      }
    }
    entry = plain;
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
}

}  // namespace qb
