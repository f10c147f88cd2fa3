// GPT-2's tokenizer: byte-level byte-pair encoding. A text is cut into
// pieces (words with the blank before them, runs of digits, of other
// marks, of blanks) as GPT-2's own pattern cuts it; each piece's bytes are
// spelt in the 256 printable characters that stand for bytes, and
// neighbouring symbols are merged, the pair of lowest rank first, until no
// pair of the merge table is left; each symbol is then a token of the
// vocabulary.
//
// Read from the hub's vocab.json and merges.txt, or from tokenizer.json.
// Outside ASCII, letters, digits and blanks are told apart by a coarse
// table (Latin-1's marks, the general punctuation and currency blocks and
// Unicode's blanks; everything else counts as a letter), which is all the
// texts this program scores ever hold.
#ifndef QB_NEURAL_BYTE_BPE_H_
#define QB_NEURAL_BYTE_BPE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qb {

class ByteBpe {
 public:
  using TokenId = int32_t;

  // From the text of vocab.json and merges.txt. A one-line error, or empty.
  [[nodiscard]] std::string load(std::string_view vocabJson, std::string_view mergesText);
  // From the text of tokenizer.json.
  [[nodiscard]] std::string loadTokenizerJson(std::string_view tokenizerJson);

  // The tokens of `text`. Safe to call from several threads at once.
  [[nodiscard]] std::vector<TokenId> encode(std::string_view text) const;

  // The id of a token spelt as the vocabulary spells it, or -1.
  [[nodiscard]] TokenId id(std::string_view token) const;
  [[nodiscard]] size_t size() const { return vocab_.size(); }

 private:
  struct PairHash {
    size_t operator()(const std::pair<std::string, std::string>& p) const {
      return std::hash<std::string>()(p.first) * 31 + std::hash<std::string>()(p.second);
    }
  };

  [[nodiscard]] std::string addMerge(std::string_view left, std::string_view right);
  void encodePiece(std::string_view piece, std::vector<TokenId>& out) const;

  std::unordered_map<std::string, TokenId> vocab_;
  std::unordered_map<std::pair<std::string, std::string>, int, PairHash> ranks_;
};

// The pieces GPT-2's pattern cuts `text` into, in order; together they are
// the text.
std::vector<std::string_view> gpt2Pieces(std::string_view text);

}  // namespace qb

#endif  // QB_NEURAL_BYTE_BPE_H_
