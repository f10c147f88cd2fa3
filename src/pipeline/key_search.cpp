#include "pipeline/key_search.h"

#include "words/cipher_words.h"

namespace qb {

RankedWords parseForSearch(std::string_view text, const WordTables& tables,
                           const Lazy<NameList>* names) {
  if (names) return parseRankedCryptogram(text, tables, *names);
  return RankedWords{parseCryptogram(text, tables.words, tables.contractionWords), {}};
}

KeySearch::KeySearch(std::span<const Word* const> words, double skipFraction,
                     const Key::Table& known, PreparedCandidates* prepared)
    : decryption_(std::make_unique<Decryption>(words, skipFraction, known, prepared)) {}

SearchResult KeySearch::run(KeySink& sink, const SearchControl& control) const {
  return decryption_->decrypt(sink, control);
}

int KeySearch::skipBudget() const { return decryption_->skipBudget(); }

}  // namespace qb
