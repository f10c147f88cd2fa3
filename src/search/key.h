// A substitution key: for each cipher letter A-Z, the plain letter it decodes
// to, or NUL while that is undecided. A bad key stands for "no solution" in
// a list of keys (Decryption::getKeys, for tests); it decides nothing.
//
// Key does no checking of its own: keeping the table one-to-one is the key
// search's job.
#ifndef QB_SEARCH_KEY_H_
#define QB_SEARCH_KEY_H_

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

class Key {
 public:
  using Table = std::array<char, 26>;

  Key() = default;
  explicit Key(const Table& table) : theKey_(table) {}

  void makeBad() { badKey_ = true; }
  [[nodiscard]] bool isBadKey() const { return badKey_; }
  [[nodiscard]] const Table& getKey() const { return theKey_; }

  // FOR TESTING ONLY (and the reference search of tests/): the key search
  // builds its keys as tables. Copies the letters that `base` decides into
  // this key, then records the word pair as the two-argument form does.
  void addInfo(std::string_view cipher, std::string_view plain, const Key& base);

  // FOR TESTING ONLY, as the form above. For each position of the cipher
  // word, in order: the entry of its letter takes the plain word's character
  // there; a later position wins. Cipher characters outside A-Z, and
  // positions past the plain word's end, are passed over.
  void addInfo(std::string_view cipher, std::string_view plain);

  friend bool operator==(const Key&, const Key&) = default;

 private:
  Table theKey_{};
  bool badKey_ = false;
};

// Whether a table entry is a decided letter.
inline bool isDecided(char entry) { return entry >= 'A' && entry <= 'Z'; }

// Bit c set where the table decides cipher letter c.
uint32_t decidedEntries(const Key::Table& table);
// Bit c set where the tables differ in entry c.
uint32_t differingEntries(const Key::Table& a, const Key::Table& b);
// Leaves undecided the entries of the cipher letters whose bits `letters`
// sets.
inline void undecide(uint32_t letters, Key::Table* table) {
  for (; letters; letters &= letters - 1)
    (*table)[static_cast<size_t>(std::countr_zero(letters))] = 0;
}

// A key table as 26 characters, the plain letter of cipher A..Z, '*' where
// undecided.
std::string keyText(const Key::Table& key);

// The table of a key text in keyText's form: its letters A-Z decided, the
// rest undecided; entries past the text's end undecided too.
Key::Table keyTableOf(std::string_view text);

// Text decoded by a key: each letter A-Z becomes its plain letter, or '*'
// where the key decides none; other characters stay as they are. Into *out,
// so that a caller decoding many texts reuses one string.
inline void decodeInto(std::string_view upper, const Key::Table& key, std::string* out) {
  out->assign(upper);
  for (char& c : *out) {
    if (c < 'A' || c > 'Z') continue;
    const char plain = key[static_cast<size_t>(c - 'A')];
    c = isDecided(plain) ? plain : '*';
  }
}

// The same as a new string.
std::string solutionText(std::string_view upperText, const Key::Table& key);

}  // namespace qb

#endif  // QB_SEARCH_KEY_H_
