// Runs a GPT-2 model (gpt2_model.h) over token sequences that may share
// their beginnings, each from the model's start token. The sequences scored
// are kept as a tree of tokens, one node a position: a beginning shared by
// several sequences, or by a sequence scored before, is run once, and its
// keys and values stay for every sequence that extends it (the key/value
// cache). The positions that a call adds are run together, so that each
// layer's weights are read once for all of them.
//
// The start token's position is the same in every tree: the model keeps it
// (Gpt2Model::startState) and trees after the first begin from it.
//
// Not safe to share between threads: one tree a solve, over a model that
// every thread shares. It grows with each call; REQUIRES: the model
// outlives it.
#ifndef QB_NEURAL_TOKEN_TREE_H_
#define QB_NEURAL_TOKEN_TREE_H_

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "neural/gpt2_model.h"

namespace qb {

class TokenTree {
 public:
  using TokenId = ByteBpe::TokenId;

  explicit TokenTree(const Gpt2Model& model);

  // For each sequence, the natural log of the probability of each of its
  // tokens after the start token and the tokens before it. A sequence
  // longer than the model's positions allow is scored as far as they do.
  // REQUIRES: every token is below the model's vocabulary size. May throw
  // std::bad_alloc.
  [[nodiscard]] std::vector<std::vector<double>> tokenLogProbs(
      std::span<const std::vector<TokenId>> sequences);

  // The sums of tokenLogProbs, the log probability of each sequence.
  [[nodiscard]] std::vector<double> logProbs(std::span<const std::vector<TokenId>> sequences);

  // Positions held, the start token's among them.
  [[nodiscard]] size_t size() const { return nodes_.size(); }

 private:
  struct Node {
    int parent;  // -1 for the start token
    TokenId token;
    int depth;
    bool run = false;           // its keys, values and output are in place
    float logProb = 0;          // of its token after its parent's path
    bool logProbKnown = false;  // logProb is in place
    float logNorm = 0;          // log of the sum of exp over the output scores
    bool logNormKnown = false;
  };

  int child(int parent, TokenId token);
  // Runs the model over `fresh`, nodes whose parents have run or come
  // before them in it.
  void runNodes(const std::vector<int>& fresh);
  // Gives the model the start token's state, which this tree has just
  // run, where the model has none yet.
  void keepStart() const;
  // Finds logNorm for each of `nodes` whose output has not been scored.
  void normalise(const std::vector<int>& nodes);

  const Gpt2Model& model_;
  std::vector<Node> nodes_;
  std::unordered_map<uint64_t, int> children_;  // (parent, token) -> node
  std::vector<std::vector<float>> keys_;        // per layer, [node, width]
  std::vector<std::vector<float>> values_;
  std::vector<float> output_;  // after the last LayerNorm, [node, width]
};

}  // namespace qb

#endif  // QB_NEURAL_TOKEN_TREE_H_
