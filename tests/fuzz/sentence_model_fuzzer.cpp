// A sentence model's files on arbitrary contents: the input is cut at its
// first two NUL bytes into a safetensors file, a config.json and a
// tokenizer's files (vocab.json and merges.txt when the third part holds a
// tab between them, else tokenizer.json), and the tokenizer then encodes
// the safetensors part as text. Whatever they hold, reading them reads
// nothing outside them, and a refusal is a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "neural/byte_bpe.h"
#include "neural/gpt2_model.h"
#include "neural/safetensors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (int i = 0; i < 2; ++i) {
    const size_t cut = input.find('\0');
    parts[i] = input.substr(0, cut);
    input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  }
  parts[2] = input;
  qb::SafetensorsFile weights;
  if (weights.parse(parts[0]).empty()) {
    for (const auto& [name, tensor] : weights.tensors()) {
      if (tensor.dtype == "F32") (void)tensor.copied();
    }
  }
  qb::Gpt2Config config;
  (void)qb::parseGpt2Config(parts[1], config);
  qb::ByteBpe tokenizer;
  const size_t tab = parts[2].find('\t');
  const std::string error = tab == std::string_view::npos
                                ? tokenizer.loadTokenizerJson(parts[2])
                                : tokenizer.load(parts[2].substr(0, tab), parts[2].substr(tab + 1));
  if (error.empty()) (void)tokenizer.encode(parts[0]);
  return 0;
}
