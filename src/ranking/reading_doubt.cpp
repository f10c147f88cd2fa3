#include "ranking/reading_doubt.h"

#include <string>

namespace qb {

ReadingDoubt::ReadingDoubt(TextScorer& scorer, const RankedDecoding& decoding)
    : scorer_(scorer), key_(keyTableOf(decoding.key)) {
  const auto& tokens = scorer_.tokens();
  std::string text;
  for (const TextScorer::Token& token : tokens) {
    decodeInto(token.cipher, key_, &text);
    if (!scorer_.word(text).real) doubtful_ = true;
  }
  if (!tokens.empty() && decoding.score < kDoubtfulWordScore * static_cast<double>(tokens.size())) {
    doubtful_ = true;
  }
}

double ReadingDoubt::wordScore(std::string_view cipher) {
  std::string text;
  decodeInto(cipher, key_, &text);
  return scorer_.word(text).alone;
}

}  // namespace qb
