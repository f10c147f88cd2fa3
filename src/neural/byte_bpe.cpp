#include "neural/byte_bpe.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

namespace qb {

namespace {

enum class Kind { kLetter, kDigit, kBlank, kOther };

// One code point of UTF-8 text at `at`, and its length in bytes; a byte
// that starts no valid sequence stands for itself.
std::pair<char32_t, size_t> codePoint(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  if (length == 0 || at + length > text.size()) return {lead, 1};
  if (length == 1) return {lead, 1};
  char32_t cp = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1};
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  return {cp, length};
}

Kind kindOf(char32_t c) {
  if (c < 0x80) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Kind::kLetter;
    if (c >= '0' && c <= '9') return Kind::kDigit;
    if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F)) return Kind::kBlank;
    return Kind::kOther;
  }
  if (c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
      c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000) {
    return Kind::kBlank;
  }
  if (c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0xBC && c <= 0xBE)) return Kind::kDigit;
  if (c < 0xA0) return Kind::kOther;  // C1 controls
  if ((c >= 0xA1 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA) || c == 0xD7 || c == 0xF7 ||
      (c >= 0x2010 && c <= 0x205E) || (c >= 0x20A0 && c <= 0x20CF)) {
    return Kind::kOther;
  }
  return Kind::kLetter;
}

// GPT-2 spells each byte as a printable character: the printable bytes of
// Latin-1 as themselves, the others as the characters from U+0100 on.
const std::array<std::string, 256>& byteSymbols() {
  static const std::array<std::string, 256> symbols = [] {
    std::array<std::string, 256> s;
    int next = 256;
    for (int b = 0; b < 256; ++b) {
      const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || b >= 0xAE;
      const int cp = printable ? b : next++;
      std::string utf8;
      if (cp < 0x80) {
        utf8 += static_cast<char>(cp);
      } else {
        utf8 += static_cast<char>(0xC0 | (cp >> 6));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      }
      s[static_cast<size_t>(b)] = utf8;
    }
    return s;
  }();
  return symbols;
}

// vocab.json's one object of tokens and their numbers, read into `vocab`
// as the parser meets them; anything else is an error.
class VocabReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit VocabReader(std::unordered_map<std::string, ByteBpe::TokenId>& vocab) : vocab_(vocab) {
    vocab_.reserve(1 << 16);
  }

  std::string error;

  bool start_object(std::size_t) override { return ++depth_ == 1 || fail(kNoNumber); }
  bool end_object() override { return --depth_ == 0; }
  bool key(string_t& token) override {
    key_ = std::move(token);
    return true;
  }
  bool number_integer(number_integer_t id) override { return take(id); }
  bool number_unsigned(number_unsigned_t id) override {
    return id <= static_cast<number_unsigned_t>(std::numeric_limits<ByteBpe::TokenId>::max())
               ? take(static_cast<number_integer_t>(id))
               : fail(kNoNumber);
  }
  bool null() override { return fail(kNoNumber); }
  bool boolean(bool) override { return fail(kNoNumber); }
  bool number_float(number_float_t, const string_t&) override { return fail(kNoNumber); }
  bool string(string_t&) override { return fail(kNoNumber); }
  bool binary(binary_t&) override { return fail(kNoNumber); }
  bool start_array(std::size_t) override { return fail(depth_ == 0 ? kNotOne : kNoNumber); }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  static constexpr const char* kNotOne = "vocab.json is not a JSON object";
  static constexpr const char* kNoNumber = "vocab.json holds a token without a number";

  bool take(number_integer_t id) {
    if (depth_ != 1) return fail(kNoNumber);
    if (id < std::numeric_limits<ByteBpe::TokenId>::min() ||
        id > std::numeric_limits<ByteBpe::TokenId>::max()) {
      return fail(kNoNumber);
    }
    // A token named twice keeps its last number, as a JSON object keeps its
    // last member of a name.
    vocab_.insert_or_assign(std::move(key_), static_cast<ByteBpe::TokenId>(id));
    return true;
  }
  bool fail(const char* why) {
    error = why;
    return false;
  }

  std::unordered_map<std::string, ByteBpe::TokenId>& vocab_;
  std::string key_;
  int depth_ = 0;
};

}  // namespace

std::vector<std::string_view> gpt2Pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  struct Point {
    Kind kind;
    size_t at;
    char32_t cp;
  };
  std::vector<Point> points;
  for (size_t at = 0; at < text.size();) {
    const auto [cp, length] = codePoint(text, at);
    points.push_back({kindOf(cp), at, cp});
    at += length;
  }
  const size_t n = points.size();
  const auto offset = [&](size_t i) { return i < n ? points[i].at : text.size(); };
  const auto runOf = [&](size_t i, Kind kind) {
    while (i < n && points[i].kind == kind) ++i;
    return i;
  };
  for (size_t i = 0; i < n;) {
    size_t end = i;
    const auto cpAt = [&](size_t j) { return j < n ? points[j].cp : char32_t{0}; };
    if (points[i].cp == '\'') {
      const char32_t a = cpAt(i + 1);
      const char32_t b = cpAt(i + 2);
      if (a == 's' || a == 't' || a == 'm' || a == 'd') {
        end = i + 2;
      } else if ((a == 'r' && b == 'e') || (a == 'v' && b == 'e') || (a == 'l' && b == 'l')) {
        end = i + 3;
      }
    }
    if (end == i) {
      const size_t start = points[i].cp == ' ' && i + 1 < n ? i + 1 : i;
      const Kind kind = points[start].kind;
      if (kind != Kind::kBlank && (start == i + 1 || kind == points[i].kind)) {
        end = runOf(start, kind);
      } else {
        // Blanks: all but the last of a run that a non-blank follows, so
        // that the last goes with the word after it.
        const size_t stop = runOf(i, Kind::kBlank);
        end = stop == n || stop - i == 1 ? stop : stop - 1;
      }
    }
    pieces.push_back(text.substr(offset(i), offset(end) - offset(i)));
    i = end;
  }
  return pieces;
}

std::string ByteBpe::addMerge(std::string_view left, std::string_view right) {
  if (left.empty() || right.empty()) return "a merge has an empty side";
  const int rank = static_cast<int>(ranks_.size());
  ranks_.emplace(std::pair{std::string(left), std::string(right)}, rank);
  return {};
}

std::string ByteBpe::load(std::string_view vocabJson, std::string_view mergesText) {
  vocab_.clear();
  ranks_.clear();
  // Read as it is parsed, without a document of 50,000 members in between:
  // that took most of a model's start.
  VocabReader reader(vocab_);
  if (!nlohmann::json::sax_parse(vocabJson, &reader) || !reader.error.empty()) {
    vocab_.clear();
    return reader.error.empty() ? "vocab.json is not a JSON object" : reader.error;
  }
  ranks_.reserve(vocab_.size());
  size_t at = 0;
  while (at < mergesText.size()) {
    size_t end = mergesText.find('\n', at);
    if (end == std::string_view::npos) end = mergesText.size();
    std::string_view line = mergesText.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.starts_with("#version")) continue;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return "merges.txt has a line without a pair";
    if (std::string error = addMerge(line.substr(0, space), line.substr(space + 1));
        !error.empty()) {
      return "merges.txt: " + error;
    }
  }
  return {};
}

std::string ByteBpe::loadTokenizerJson(std::string_view tokenizerJson) {
  vocab_.clear();
  ranks_.clear();
  const nlohmann::json json = nlohmann::json::parse(tokenizerJson, nullptr, false);
  const nlohmann::json* model =
      json.is_object() && json.contains("model") ? &json["model"] : nullptr;
  if (!model || !model->is_object() || (model->contains("type") && (*model)["type"] != "BPE") ||
      !model->contains("vocab") || !(*model)["vocab"].is_object() || !model->contains("merges") ||
      !(*model)["merges"].is_array()) {
    return "tokenizer.json holds no BPE model";
  }
  for (const auto& [token, id] : (*model)["vocab"].items()) {
    if (!id.is_number_integer()) return "tokenizer.json holds a token without a number";
    vocab_.emplace(token, id.get<TokenId>());
  }
  for (const auto& merge : (*model)["merges"]) {
    std::string error;
    if (merge.is_string()) {
      const std::string& line = merge.get_ref<const std::string&>();
      const size_t space = line.find(' ');
      if (space == std::string::npos) return "tokenizer.json has a merge without a pair";
      error = addMerge(std::string_view(line).substr(0, space),
                       std::string_view(line).substr(space + 1));
    } else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() &&
               merge[1].is_string()) {
      error =
          addMerge(merge[0].get_ref<const std::string&>(), merge[1].get_ref<const std::string&>());
    } else {
      return "tokenizer.json has a merge that is not a pair";
    }
    if (!error.empty()) return "tokenizer.json: " + error;
  }
  return {};
}

ByteBpe::TokenId ByteBpe::id(std::string_view token) const {
  const auto it = vocab_.find(std::string(token));
  return it == vocab_.end() ? -1 : it->second;
}

void ByteBpe::encodePiece(std::string_view piece, std::vector<TokenId>& out) const {
  const auto& symbols = byteSymbols();
  std::vector<std::string> parts;
  for (char c : piece) parts.push_back(symbols[static_cast<unsigned char>(c)]);
  while (parts.size() > 1) {
    int best = std::numeric_limits<int>::max();
    size_t bestAt = 0;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      const auto it = ranks_.find({parts[i], parts[i + 1]});
      if (it != ranks_.end() && it->second < best) {
        best = it->second;
        bestAt = i;
      }
    }
    if (best == std::numeric_limits<int>::max()) break;
    // Every occurrence of that pair, left to right.
    const std::string left = parts[bestAt];
    const std::string right = parts[bestAt + 1];
    std::vector<std::string> merged;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i + 1 < parts.size() && parts[i] == left && parts[i + 1] == right) {
        merged.push_back(left + right);
        ++i;
      } else {
        merged.push_back(std::move(parts[i]));
      }
    }
    parts = std::move(merged);
  }
  for (const std::string& part : parts) {
    const auto it = vocab_.find(part);
    // Every byte is a token of a byte-level vocabulary; a vocabulary that
    // lacks one loses that byte.
    if (it != vocab_.end()) out.push_back(it->second);
  }
}

std::vector<ByteBpe::TokenId> ByteBpe::encode(std::string_view text) const {
  std::vector<TokenId> tokens;
  for (std::string_view piece : gpt2Pieces(text)) encodePiece(piece, tokens);
  return tokens;
}

}  // namespace qb
