#include "neural/token_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "neural/blas.h"
#include "neural/denormals.h"
#include "neural/vector_math.h"

namespace qb {

namespace {

// Output scores are found for this many tokens of the vocabulary at a
// time, for all the rows of a call at once: the output layer is read once
// a call, and the scores stay in the cache.
constexpr size_t kVocabularyBlock = 512;

// out[rows, cols] = in[rows, inner] * weight[inner, cols] + bias, rows of
// bias added first.
void affine(const Blas& blas, const float* in, int rows, int inner, const float* weight,
            const float* bias, int cols, float* out) {
  for (int r = 0; r < rows; ++r) {
    std::copy(bias, bias + cols, out + static_cast<size_t>(r) * cols);
  }
  blas.sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, cols, inner, 1.0f, in, inner, weight,
             cols, 1.0f, out, cols);
}

}  // namespace

TokenTree::TokenTree(const Gpt2Model& model)
    : model_(model),
      keys_(static_cast<size_t>(model.config().layers)),
      values_(static_cast<size_t>(model.config().layers)) {
  nodes_.push_back({-1, model.config().bos, 0});
  if (const Gpt2Model::StartState* start = model.startState()) {
    for (size_t layer = 0; layer < keys_.size(); ++layer) {
      keys_[layer] = start->keys[layer];
      values_[layer] = start->values[layer];
    }
    output_ = start->output;
    Node& root = nodes_[0];
    root.run = true;
    root.logNorm = start->logNorm;
    root.logNormKnown = true;
  }
}

void TokenTree::keepStart() const {
  const Node& root = nodes_[0];
  if (model_.startState()) return;
  const size_t uw = static_cast<size_t>(model_.config().width);
  Gpt2Model::StartState start;
  for (size_t layer = 0; layer < keys_.size(); ++layer) {
    start.keys.emplace_back(keys_[layer].begin(),
                            keys_[layer].begin() + static_cast<std::ptrdiff_t>(uw));
    start.values.emplace_back(values_[layer].begin(),
                              values_[layer].begin() + static_cast<std::ptrdiff_t>(uw));
  }
  start.output.assign(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(uw));
  start.logNorm = root.logNorm;
  model_.keepStartState(std::move(start));
}

int TokenTree::child(int parent, TokenId token) {
  const uint64_t key = (static_cast<uint64_t>(parent) << 32) | static_cast<uint32_t>(token);
  const auto it = children_.find(key);
  if (it != children_.end()) return it->second;
  const int node = static_cast<int>(nodes_.size());
  nodes_.push_back({parent, token, nodes_[static_cast<size_t>(parent)].depth + 1});
  children_.emplace(key, node);
  return node;
}

void TokenTree::runNodes(const std::vector<int>& fresh) {
  if (fresh.empty()) return;
  const Blas& blas = model_.blas();
  const Gpt2Config& c = model_.config();
  const int n = static_cast<int>(fresh.size());
  const int w = c.width;
  const size_t uw = static_cast<size_t>(w);
  const size_t headWidth = uw / static_cast<size_t>(c.heads);
  const float scale = 1.0f / std::sqrt(static_cast<float>(headWidth));

  for (int layer = 0; layer < c.layers; ++layer) {
    keys_[static_cast<size_t>(layer)].resize(nodes_.size() * uw);
    values_[static_cast<size_t>(layer)].resize(nodes_.size() * uw);
  }
  output_.resize(nodes_.size() * uw);

  std::vector<float> x(static_cast<size_t>(n) * uw);
  for (int i = 0; i < n; ++i) {
    const Node& node = nodes_[static_cast<size_t>(fresh[static_cast<size_t>(i)])];
    model_.embed(node.token, node.depth, x.data() + static_cast<size_t>(i) * uw);
  }
  std::vector<float> normed(x.size());
  std::vector<float> qkv(x.size() * 3);
  std::vector<float> attended(x.size());
  std::vector<float> sum(x.size());
  std::vector<float> hidden(x.size() * 4);
  // Each position attends to its path from the start token, itself
  // included: the causal mask of a tree. The paths of all, end to end.
  std::vector<int> paths;
  std::vector<size_t> pathStarts{0};
  for (int i = 0; i < n; ++i) {
    const size_t from = paths.size();
    for (int at = fresh[static_cast<size_t>(i)]; at >= 0;
         at = nodes_[static_cast<size_t>(at)].parent) {
      paths.push_back(at);
    }
    std::reverse(paths.begin() + static_cast<std::ptrdiff_t>(from), paths.end());
    pathStarts.push_back(paths.size());
  }
  size_t longest = 0;
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    longest = std::max(longest, pathStarts[i + 1] - pathStarts[i]);
  }
  std::vector<const float*> rows(longest);
  std::vector<float> weights(longest);

  for (int layer = 0; layer < c.layers; ++layer) {
    const Gpt2Model::Block& b = model_.block(layer);
    std::vector<float>& keys = keys_[static_cast<size_t>(layer)];
    std::vector<float>& values = values_[static_cast<size_t>(layer)];
    layerNorm(x.data(), normed.data(), static_cast<size_t>(n), uw, b.ln1Weight.data(),
              b.ln1Bias.data(), c.epsilon);
    affine(blas, normed.data(), n, w, b.qkvWeight, b.qkvBias.data(), 3 * w, qkv.data());
    for (int i = 0; i < n; ++i) {
      const size_t node = static_cast<size_t>(fresh[static_cast<size_t>(i)]);
      const float* row = qkv.data() + static_cast<size_t>(i) * 3 * uw;
      std::copy(row + uw, row + 2 * uw, keys.data() + node * uw);
      std::copy(row + 2 * uw, row + 3 * uw, values.data() + node * uw);
    }
    for (int i = 0; i < n; ++i) {
      const int* path = paths.data() + pathStarts[static_cast<size_t>(i)];
      const size_t length =
          pathStarts[static_cast<size_t>(i) + 1] - pathStarts[static_cast<size_t>(i)];
      const float* query = qkv.data() + static_cast<size_t>(i) * 3 * uw;
      float* out = attended.data() + static_cast<size_t>(i) * uw;
      for (int h = 0; h < c.heads; ++h) {
        const size_t offset = static_cast<size_t>(h) * headWidth;
        for (size_t p = 0; p < length; ++p) {
          rows[p] = keys.data() + static_cast<size_t>(path[p]) * uw + offset;
        }
        scaledDots(query + offset, rows.data(), length, headWidth, scale, weights.data());
        const float top = largest(weights.data(), length);
        const float total = expShiftedSum(weights.data(), length, top, weights.data());
        for (size_t p = 0; p < length; ++p) {
          rows[p] = values.data() + static_cast<size_t>(path[p]) * uw + offset;
        }
        weightedSum(rows.data(), weights.data(), length, headWidth, 1.0f / total, out + offset);
      }
    }
    affine(blas, attended.data(), n, w, b.projWeight, b.projBias.data(), w, sum.data());
    for (size_t j = 0; j < x.size(); ++j) x[j] += sum[j];
    layerNorm(x.data(), normed.data(), static_cast<size_t>(n), uw, b.ln2Weight.data(),
              b.ln2Bias.data(), c.epsilon);
    affine(blas, normed.data(), n, w, b.fcWeight, b.fcBias.data(), 4 * w, hidden.data());
    geluInPlace(hidden.data(), hidden.size());
    affine(blas, hidden.data(), n, 4 * w, b.fcProjWeight, b.fcProjBias.data(), w, sum.data());
    for (size_t j = 0; j < x.size(); ++j) x[j] += sum[j];
  }
  layerNorm(x.data(), normed.data(), static_cast<size_t>(n), uw, model_.lnFinalWeight().data(),
            model_.lnFinalBias().data(), c.epsilon);
  for (int i = 0; i < n; ++i) {
    const size_t node = static_cast<size_t>(fresh[static_cast<size_t>(i)]);
    std::copy(normed.data() + static_cast<size_t>(i) * uw,
              normed.data() + static_cast<size_t>(i + 1) * uw, output_.data() + node * uw);
    nodes_[node].run = true;
  }
}

void TokenTree::normalise(const std::vector<int>& nodes) {
  if (nodes.empty()) return;
  const Blas& blas = model_.blas();
  const Gpt2Config& c = model_.config();
  const size_t uw = static_cast<size_t>(c.width);
  const size_t vocabulary = static_cast<size_t>(c.vocabulary);
  const size_t count = nodes.size();
  std::vector<float> rows(count * uw);
  for (size_t r = 0; r < count; ++r) {
    const size_t node = static_cast<size_t>(nodes[r]);
    std::copy(output_.data() + node * uw, output_.data() + (node + 1) * uw, rows.data() + r * uw);
  }
  // One pass over the output layer for every row at once, a block of the
  // vocabulary at a time: each row keeps the largest score so far and the
  // sum of exp over its scores less that.
  std::vector<float> top(count, -std::numeric_limits<float>::infinity());
  std::vector<double> total(count, 0.0);
  std::vector<float> scores(count * kVocabularyBlock);
  for (size_t first = 0; first < vocabulary; first += kVocabularyBlock) {
    const size_t block = std::min(kVocabularyBlock, vocabulary - first);
    blas.sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(count),
               static_cast<int>(block), c.width, 1.0f, rows.data(), c.width,
               model_.output() + first * uw, c.width, 0.0f, scores.data(), static_cast<int>(block));
    for (size_t r = 0; r < count; ++r) {
      const float* row = scores.data() + r * block;
      const float blockTop = largest(row, block);
      if (blockTop > top[r]) {
        total[r] *= std::exp(static_cast<double>(top[r]) - blockTop);
        top[r] = blockTop;
      }
      total[r] += sumExpShifted(row, block, top[r]);
    }
  }
  for (size_t r = 0; r < count; ++r) {
    Node& node = nodes_[static_cast<size_t>(nodes[r])];
    node.logNorm = top[r] + static_cast<float>(std::log(total[r]));
    node.logNormKnown = true;
  }
}

std::vector<std::vector<double>> TokenTree::tokenLogProbs(
    std::span<const std::vector<TokenId>> sequences) {
  const FlushDenormals flush;
  const Gpt2Config& c = model_.config();
  std::vector<std::vector<int>> paths;
  std::vector<int> fresh;
  for (const std::vector<TokenId>& tokens : sequences) {
    std::vector<int> path;
    int at = 0;
    const size_t length = std::min(tokens.size(), static_cast<size_t>(c.positions - 1));
    for (size_t i = 0; i < length; ++i) {
      at = child(at, tokens[i]);
      path.push_back(at);
    }
    paths.push_back(std::move(path));
  }
  // Each node that is scored needs its parent's output: the parents that
  // have not run yet, in the order they were made, which puts every parent
  // before its children.
  std::vector<int> parents;
  for (const std::vector<int>& path : paths) {
    for (int node : path) {
      const Node& n = nodes_[static_cast<size_t>(node)];
      if (!n.logProbKnown) parents.push_back(n.parent);
    }
  }
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (int p : parents) {
    if (!nodes_[static_cast<size_t>(p)].run) fresh.push_back(p);
  }
  // The start token runs on its own, once a model: its state is then the
  // same whichever call runs it first, as the products' sums may fall
  // otherwise with the rows run beside it.
  if (!nodes_[0].run) {
    runNodes({0});
    normalise({0});
    keepStart();
    std::erase(fresh, 0);
  }
  runNodes(fresh);
  std::vector<int> unnormed;
  for (int p : parents) {
    if (!nodes_[static_cast<size_t>(p)].logNormKnown) unnormed.push_back(p);
  }
  normalise(unnormed);

  const size_t uw = static_cast<size_t>(c.width);
  const Blas& blas = model_.blas();
  std::vector<std::vector<double>> result;
  for (const std::vector<int>& path : paths) {
    std::vector<double> logProbs;
    for (int at : path) {
      Node& node = nodes_[static_cast<size_t>(at)];
      if (!node.logProbKnown) {
        const Node& parent = nodes_[static_cast<size_t>(node.parent)];
        const float score =
            blas.sdot(c.width, output_.data() + static_cast<size_t>(node.parent) * uw, 1,
                      model_.output() + static_cast<size_t>(node.token) * uw, 1);
        node.logProb = score - parent.logNorm;
        node.logProbKnown = true;
      }
      logProbs.push_back(node.logProb);
    }
    result.push_back(std::move(logProbs));
  }
  return result;
}

std::vector<double> TokenTree::logProbs(std::span<const std::vector<TokenId>> sequences) {
  std::vector<double> sums;
  for (const std::vector<double>& tokens : tokenLogProbs(sequences)) {
    double total = 0;
    for (double v : tokens) total += v;
    sums.push_back(total);
  }
  return sums;
}

}  // namespace qb
