// A GPT-2 language model as the Hugging Face hub ships one, in a folder:
// config.json (its sizes), model.safetensors (its weights, fp32, mapped and
// never copied: see safetensors.h) and its tokenizer (byte_bpe.h). The
// weights are only read: one model serves every thread at once.
//
// GPT-2: token and learned position embeddings, then blocks of LayerNorm,
// causal self-attention, a residual sum, LayerNorm, a GELU layer and a
// residual sum; a last LayerNorm, and the token embeddings again as the
// output layer. TokenTree (token_tree.h) runs it.
#ifndef QB_NEURAL_GPT2_MODEL_H_
#define QB_NEURAL_GPT2_MODEL_H_

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/status.h"
#include "base/thread_annotations.h"
#include "neural/blas.h"
#include "neural/byte_bpe.h"
#include "neural/safetensors.h"

namespace qb {

struct Gpt2Config {
  int layers = 0;
  int heads = 0;
  int width = 0;      // n_embd
  int positions = 0;  // the longest text, in tokens
  int vocabulary = 0;
  float epsilon = 1e-5f;  // LayerNorm's
  int bos = 50256;        // the token a text starts from
};

// The config of a GPT-2 model from the text of its config.json: a one-line
// error, or empty.
std::string parseGpt2Config(std::string_view json, Gpt2Config& config);

class Gpt2Model {
 public:
  // A block's matrices are read in place (by BLAS alone: see
  // TensorView::inPlace); its LayerNorms' gains and biases and the
  // matrices' biases, a few kilobytes, are copied.
  struct Block {
    std::vector<float> ln1Weight;
    std::vector<float> ln1Bias;
    const float* qkvWeight;  // [width, 3 width]: x times it gives q, k, v
    std::vector<float> qkvBias;
    const float* projWeight;  // [width, width]
    std::vector<float> projBias;
    std::vector<float> ln2Weight;
    std::vector<float> ln2Bias;
    const float* fcWeight;  // [width, 4 width]
    std::vector<float> fcBias;
    const float* fcProjWeight;  // [4 width, width]
    std::vector<float> fcProjBias;
  };

  // The start token's state, the same at the root of every tree: its keys
  // and values in each layer, its output after the last LayerNorm and the
  // log of the sum of exp over its output scores.
  struct StartState {
    std::vector<std::vector<float>> keys;  // per layer, width floats
    std::vector<std::vector<float>> values;
    std::vector<float> output;
    float logNorm = 0;
  };

  // Loads the model in `folder`. On failure says in one line what is
  // missing (NotFound) or wrong (Corruption), or that OpenBLAS cannot be
  // had (Unavailable).
  [[nodiscard]] Status load(const std::string& folder);

  [[nodiscard]] const Gpt2Config& config() const { return config_; }
  [[nodiscard]] const ByteBpe& tokenizer() const { return tokenizer_; }
  [[nodiscard]] const std::string& folder() const { return folder_; }
  // The matrix products. REQUIRES: the model has loaded.
  [[nodiscard]] const Blas& blas() const { return *blas_; }

  // Writes the embedding of `token` at `position` (width floats) to `out`.
  // REQUIRES: token < vocabulary, position < positions.
  void embed(int token, int position, float* out) const;
  // The output layer, [vocabulary, width], in place.
  [[nodiscard]] const float* output() const { return output_; }
  [[nodiscard]] const Block& block(int layer) const { return blocks_[static_cast<size_t>(layer)]; }
  [[nodiscard]] const std::vector<float>& lnFinalWeight() const { return lnfWeight_; }
  [[nodiscard]] const std::vector<float>& lnFinalBias() const { return lnfBias_; }

  // The start state a tree has kept, or null before one has. The first
  // tree to run the start token (on its own, so that the state does not
  // hang on which tree that is) keeps it, and no tree after it runs that
  // position again. Safe to call
  // from several threads at once; what it returns lives as long as the
  // model and stays as it is until the model loads again.
  [[nodiscard]] const StartState* startState() const {
    return start_.load(std::memory_order_acquire);
  }
  // Keeps `state` unless another was kept first.
  void keepStartState(StartState state) const;

 private:
  std::string folder_;
  Gpt2Config config_;
  ByteBpe tokenizer_;
  SafetensorsFile weights_;
  const Blas* blas_ = nullptr;
  const char* wte_ = nullptr;  // [vocabulary, width]
  const char* wpe_ = nullptr;  // [positions, width]
  const float* output_ = nullptr;
  std::vector<float> lnfWeight_;
  std::vector<float> lnfBias_;
  std::vector<Block> blocks_;
  mutable Mutex startMutex_;
  mutable std::unique_ptr<const StartState> keptStart_ GUARDED_BY(startMutex_);
  mutable std::atomic<const StartState*> start_{nullptr};
};

}  // namespace qb

#endif  // QB_NEURAL_GPT2_MODEL_H_
