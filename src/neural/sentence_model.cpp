#include "neural/sentence_model.h"

#include <cassert>
#include <cmath>
#include <filesystem>

#include "neural/token_tree.h"
#include "words/characters.h"

namespace qb {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string inCasing(std::string_view text, SentenceCasing casing) {
  std::string out(text);
  if (casing == SentenceCasing::kAsIs) return out;
  for (char& c : out) c = lower(c);
  if (casing == SentenceCasing::kLower) return out;
  bool start = true;  // the next letter starts a sentence
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (isLetter(c) || c == '*') {
      const bool wordStart = i == 0 || !isLetter(out[i - 1]);
      const bool aloneI = c == 'i' && wordStart && (i + 1 == out.size() || !isLetter(out[i + 1]));
      if (start || aloneI) out[i] = upper(c);
      start = false;
    } else if (c == '.' || c == '!' || c == '?') {
      start = true;
    }
  }
  return out;
}

std::string modelNameOfFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::path path = fs::path(folder).lexically_normal();
  if (path.filename().empty()) path = path.parent_path();
  const fs::path snapshots = path.parent_path();
  const std::string repo = snapshots.parent_path().filename().string();
  if (snapshots.filename() == "snapshots" && repo.starts_with("models--")) {
    std::string name = repo.substr(8);
    const size_t split = name.find("--");
    if (split != std::string::npos) name = name.substr(0, split) + "/" + name.substr(split + 2);
    return name;
  }
  return folder;
}

Status SentenceModel::load(const std::string& folder) {
  auto model = std::make_unique<Gpt2Model>();
  if (Status loaded = model->load(folder); !loaded.ok()) return loaded;
  model_ = std::move(model);
  name_ = modelNameOfFolder(folder);
  return {};
}

void SentenceModel::loadWhenUsed(const std::string& folder) {
  laterFolder_ = folder;
  name_ = modelNameOfFolder(folder);
}

Status SentenceModel::ready() const {
  if (!laterFolder_.empty()) {
    std::call_once(later_, [this] {
      auto model = std::make_unique<Gpt2Model>();
      laterStatus_ = model->load(laterFolder_);
      if (laterStatus_.ok()) model_ = std::move(model);
    });
    return laterStatus_;
  }
  if (!model_) return Status::Unavailable("no sentence model was loaded");
  return {};
}

const Gpt2Model& SentenceModel::loaded() const {
  const Status s = ready();
  assert(s.ok());
  (void)s;
  return *model_;
}

std::vector<double> SentenceModel::log10Probs(std::span<const std::string> texts,
                                              SentenceCasing casing) const {
  return SentenceReader(*this).log10Probs(texts, casing);
}

SentenceReader::SentenceReader(const SentenceModel& model)
    : model_(model.gpt2()), tree_(std::make_unique<TokenTree>(model_)) {}

SentenceReader::~SentenceReader() = default;

std::vector<double> SentenceReader::log10Probs(std::span<const std::string> texts,
                                               SentenceCasing casing) {
  std::vector<std::vector<ByteBpe::TokenId>> sequences;
  for (const std::string& text : texts) {
    sequences.push_back(model_.tokenizer().encode(inCasing(text, casing)));
  }
  std::vector<double> scores = tree_->logProbs(sequences);
  for (double& s : scores) s /= std::log(10.0);
  return scores;
}

}  // namespace qb
