#include "neural/gpt2_model.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

namespace qb {

namespace {

// The whole of a small text file, or nothing when it cannot be read.
std::optional<std::string> readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace

std::string parseGpt2Config(std::string_view json, Gpt2Config& config) {
  const nlohmann::json c = nlohmann::json::parse(json, nullptr, false);
  if (!c.is_object()) return "config.json is not a JSON object";
  // A string field, or `otherwise` where there is none of that type.
  const auto text = [&](const char* name, const char* otherwise) {
    return c.contains(name) && c[name].is_string() ? c[name].get<std::string>()
                                                   : std::string(otherwise);
  };
  if (text("model_type", "") != "gpt2") return "config.json names no GPT-2 model";
  const auto number = [&](const char* name, const char* other, int& out) {
    const char* key = c.contains(name) ? name : other;
    if (!key || !c.contains(key) || !c[key].is_number_integer()) return false;
    const int64_t v = c[key].get<int64_t>();
    if (v <= 0 || v > 1'000'000) return false;
    out = static_cast<int>(v);
    return true;
  };
  Gpt2Config read;
  if (!number("n_layer", nullptr, read.layers) || !number("n_head", nullptr, read.heads) ||
      !number("n_embd", nullptr, read.width) || !number("n_positions", "n_ctx", read.positions) ||
      !number("vocab_size", nullptr, read.vocabulary)) {
    return "config.json lacks one of n_layer, n_head, n_embd, n_positions, vocab_size";
  }
  if (read.width % read.heads != 0) return "config.json: n_embd is no multiple of n_head";
  if (c.contains("layer_norm_epsilon") && c["layer_norm_epsilon"].is_number()) {
    read.epsilon = c["layer_norm_epsilon"].get<float>();
  }
  if (c.contains("bos_token_id") && c["bos_token_id"].is_number_integer()) {
    read.bos = c["bos_token_id"].get<int>();
  }
  if (read.bos < 0 || read.bos >= read.vocabulary) return "config.json: bos_token_id out of range";
  const std::string activation = text("activation_function", "gelu_new");
  if (activation != "gelu_new") return "config.json: activation " + activation + " is not GPT-2's";
  config = read;
  return {};
}

Status Gpt2Model::load(const std::string& folder) {
  {
    const MutexLock lock(startMutex_);
    start_.store(nullptr, std::memory_order_release);
    keptStart_.reset();
  }
  folder_ = folder;
  const std::string where = folder + "/";
  const std::optional<std::string> configText = readText(where + "config.json");
  if (!configText) return Status::NotFound("cannot read " + where + "config.json");
  if (std::string error = parseGpt2Config(*configText, config_); !error.empty()) {
    return Status::Corruption(where + error);
  }
  const std::optional<std::string> vocab = readText(where + "vocab.json");
  const std::optional<std::string> merges = readText(where + "merges.txt");
  std::string error;
  if (vocab && merges) {
    error = tokenizer_.load(*vocab, *merges);
  } else if (const std::optional<std::string> tokenizer = readText(where + "tokenizer.json")) {
    error = tokenizer_.loadTokenizerJson(*tokenizer);
  } else {
    error = "neither vocab.json and merges.txt nor tokenizer.json can be read";
  }
  if (!error.empty()) return Status::Corruption(where + error);
  if (std::string e = weights_.open(where + "model.safetensors"); !e.empty()) {
    return Status::Corruption(e);
  }

  const Gpt2Config& c = config_;
  const int64_t w = c.width;
  // The hub's files name the tensors with or without the "transformer."
  // of the model class that saved them.
  std::string missing;
  const auto tensor = [&](const std::string& name, std::vector<int64_t> shape) {
    const TensorView* t = weights_.find("transformer." + name);
    if (!t) t = weights_.find(name);
    if (!t || t->dtype != "F32" || t->shape != shape) {
      if (missing.empty()) missing = name;
      static const TensorView kNone;
      return &kNone;
    }
    return t;
  };
  const auto matrix = [&](const std::string& name, std::vector<int64_t> shape) {
    return tensor(name, std::move(shape))->inPlace();
  };
  const auto vector = [&](const std::string& name, int64_t size) {
    return tensor(name, {size})->copied();
  };
  wte_ = tensor("wte.weight", {c.vocabulary, w})->bytes.data();
  wpe_ = tensor("wpe.weight", {c.positions, w})->bytes.data();
  lnfWeight_ = vector("ln_f.weight", w);
  lnfBias_ = vector("ln_f.bias", w);
  blocks_.clear();
  for (int i = 0; i < c.layers; ++i) {
    const std::string p = "h." + std::to_string(i) + ".";
    blocks_.push_back(
        {vector(p + "ln_1.weight", w), vector(p + "ln_1.bias", w),
         matrix(p + "attn.c_attn.weight", {w, 3 * w}), vector(p + "attn.c_attn.bias", 3 * w),
         matrix(p + "attn.c_proj.weight", {w, w}), vector(p + "attn.c_proj.bias", w),
         vector(p + "ln_2.weight", w), vector(p + "ln_2.bias", w),
         matrix(p + "mlp.c_fc.weight", {w, 4 * w}), vector(p + "mlp.c_fc.bias", 4 * w),
         matrix(p + "mlp.c_proj.weight", {4 * w, w}), vector(p + "mlp.c_proj.bias", w)});
  }
  if (!missing.empty()) {
    return Status::Corruption(where + "model.safetensors lacks " + missing +
                              " as fp32 of GPT-2's shape");
  }
  // An output layer of its own where the file keeps one; else the
  // embeddings, as GPT-2 ties them.
  const TensorView* head = weights_.find("lm_head.weight");
  output_ = head && head->dtype == "F32" && head->shape == std::vector<int64_t>{c.vocabulary, w}
                ? head->inPlace()
                : reinterpret_cast<const float*>(wte_);
  if (tokenizer_.size() != static_cast<size_t>(c.vocabulary)) {
    return Status::Corruption(where + "the tokenizer's vocabulary is not the model's");
  }
  return loadBlas(&blas_);
}

void Gpt2Model::keepStartState(StartState state) const {
  const MutexLock lock(startMutex_);
  if (keptStart_) return;
  keptStart_ = std::make_unique<const StartState>(std::move(state));
  start_.store(keptStart_.get(), std::memory_order_release);
}

void Gpt2Model::embed(int token, int position, float* out) const {
  const size_t width = static_cast<size_t>(config_.width);
  std::memcpy(out, wte_ + static_cast<size_t>(token) * width * sizeof(float),
              width * sizeof(float));
  // The position's row, a few floats at a time: the file need not align it.
  const char* place = wpe_ + static_cast<size_t>(position) * width * sizeof(float);
  float part[64];
  for (size_t i = 0; i < width; i += std::size(part)) {
    const size_t count = std::min(std::size(part), width - i);
    std::memcpy(part, place + i * sizeof(float), count * sizeof(float));
    for (size_t j = 0; j < count; ++j) out[i + j] += part[j];
  }
}

}  // namespace qb
