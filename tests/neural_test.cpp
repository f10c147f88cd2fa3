// The sentence model against the reference implementation: the token ids
// and per-token log-probabilities of tests/fixtures/sentence_model.json,
// made by tools/make_sentence_fixture.py from the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "neural/safetensors.h"
#include "neural/sentence_model.h"
#include "neural/token_tree.h"
#include "neural/vector_math.h"
#include "tests/sentence_model_folder.h"

namespace qb {
namespace {

using testing::testSentenceModel;

const nlohmann::json& fixture() {
  static const nlohmann::json json = [] {
    std::ifstream in(QB_SOURCE_DIR "/tests/fixtures/sentence_model.json");
    std::ostringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
  }();
  return json;
}

const Gpt2Model& model() {
  std::string error;
  const Gpt2Model* m = testSentenceModel(&error);
  if (!m) throw std::runtime_error(error);
  return *m;
}

#define REQUIRE_MODEL()                                     \
  do {                                                      \
    std::string error;                                      \
    ASSERT_NE(testSentenceModel(&error), nullptr) << error; \
    ASSERT_TRUE(fixture().is_object()) << "no fixture";     \
  } while (false)

TEST(NeuralTokenizerTest, GivesTheReferenceIdsForEveryStringOfTheTable) {
  REQUIRE_MODEL();
  ASSERT_GE(fixture()["tokens"].size(), 10u);
  for (const auto& entry : fixture()["tokens"]) {
    const std::string text = entry["text"];
    EXPECT_EQ(model().tokenizer().encode(text), entry["ids"].get<std::vector<int>>())
        << "for \"" << text << "\"";
  }
}

TEST(NeuralTokenizerTest, ReadsTokenizerJsonAsItReadsVocabAndMerges) {
  REQUIRE_MODEL();
  std::ifstream in(model().folder() + "/tokenizer.json");
  std::ostringstream text;
  text << in.rdbuf();
  ByteBpe fromJson;
  ASSERT_EQ(fromJson.loadTokenizerJson(text.str()), "");
  for (const auto& entry : fixture()["tokens"]) {
    const std::string t = entry["text"];
    EXPECT_EQ(fromJson.encode(t), entry["ids"].get<std::vector<int>>()) << "for \"" << t << "\"";
  }
}

TEST(NeuralTokenizerTest, ReadsVocabJsonAsOneObjectOfNumbersAndRefusesAnyOther) {
  const std::string merges = "#version: 0.2\na b\n";
  const struct {
    const char* vocab;
    bool loads;
  } cases[] = {
      {R"({"a": 0, "b": 1, "ab": 2})", true},
      {R"({"a": 0, "b": 5, "ab": 2, "b": 1})", true},  // the last of a name counts
      {R"([0, 1])", false},
      {R"({"a": "0"})", false},
      {R"({"a": {"b": 1}})", false},
      {R"({"a": [1]})", false},
      {R"({"a": 1.5})", false},
      {R"({"a": 99999999999})", false},
      {R"({"a": 0, "b": 1)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    ByteBpe bpe;
    EXPECT_EQ(bpe.load(c.vocab, merges).empty(), c.loads) << c.vocab;
    if (c.loads) {
      EXPECT_EQ(bpe.encode("ab"), std::vector<ByteBpe::TokenId>{2}) << c.vocab;
      EXPECT_EQ(bpe.id("b"), 1) << c.vocab;
    } else {
      EXPECT_EQ(bpe.size(), 0u) << c.vocab;
    }
  }
}

TEST(NeuralModelTest, GivesTheReferenceLogProbabilityOfEveryToken) {
  REQUIRE_MODEL();
  ASSERT_GE(fixture()["sentences"].size(), 10u);
  for (const auto& entry : fixture()["sentences"]) {
    const std::string text = entry["text"];
    const std::vector<int> ids = entry["ids"];
    ASSERT_EQ(model().tokenizer().encode(text), ids) << text;
    TokenTree tree(model());
    const std::vector<std::vector<int>> one{ids};
    const std::vector<double> got = tree.tokenLogProbs(one)[0];
    const std::vector<double> want = entry["logProbs"];
    ASSERT_EQ(got.size(), want.size()) << text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], want[i], 1e-3) << "token " << i << " of \"" << text << "\"";
    }
  }
}

TEST(NeuralModelTest, SharedBeginningsScoreAsSequencesScoredAlone) {
  REQUIRE_MODEL();
  std::vector<std::vector<int>> all;
  for (const auto& entry : fixture()["sentences"]) all.push_back(entry["ids"]);
  // Beginnings of the sentences and the sentences with other endings: the
  // tree shares the most where they are scored in one call, and again
  // where a later call extends what an earlier one ran.
  std::vector<std::vector<int>> extra;
  for (const std::vector<int>& ids : all) {
    extra.emplace_back(ids.begin(), ids.begin() + static_cast<long>(ids.size() / 2));
    std::vector<int> other = extra.back();
    other.push_back(13);
    extra.push_back(other);
  }
  std::vector<double> alone;
  for (const auto* set : {&all, &extra}) {
    for (const std::vector<int>& ids : *set) {
      TokenTree fresh(model());
      alone.push_back(fresh.logProbs(std::span(&ids, 1))[0]);
    }
  }
  TokenTree shared(model());
  std::vector<double> together = shared.logProbs(extra);
  const std::vector<double> later = shared.logProbs(all);
  const size_t sharedSize = shared.size();
  together.insert(together.begin(), later.begin(), later.end());
  ASSERT_EQ(together.size(), alone.size());
  for (size_t i = 0; i < alone.size(); ++i) EXPECT_NEAR(together[i], alone[i], 1e-4) << i;
  // Scoring them again adds nothing.
  EXPECT_EQ(shared.logProbs(all), later);
  EXPECT_EQ(shared.size(), sharedSize);
}

// A solve's reads share one tree: a text read after others that share its
// beginning scores as it does read with them in one call.
TEST(NeuralModelTest, ReadsOfOneReaderScoreAsOneRead) {
  REQUIRE_MODEL();
  SentenceModel sentenceModel;
  ASSERT_TRUE(sentenceModel.load(testing::testSentenceModelFolder()).ok());
  std::vector<std::string> first;
  std::vector<std::string> later;
  for (const auto& entry : fixture()["sentences"]) {
    const std::string text = entry["text"];
    first.push_back(text);
    // The same text but its last word, as a variant of a decoding reads.
    const size_t space = text.rfind(' ');
    later.push_back(text.substr(0, space == std::string::npos ? 0 : space) + " other.");
  }
  later.push_back(first[0]);  // read before: scores as it did
  std::vector<std::string> all = first;
  all.insert(all.end(), later.begin(), later.end());
  const std::vector<double> once = sentenceModel.log10Probs(all, SentenceCasing::kAsIs);

  SentenceReader reader(sentenceModel);
  std::vector<double> twice = reader.log10Probs(first, SentenceCasing::kAsIs);
  const std::vector<double> second = reader.log10Probs(later, SentenceCasing::kAsIs);
  twice.insert(twice.end(), second.begin(), second.end());
  ASSERT_EQ(twice.size(), once.size());
  for (size_t i = 0; i < once.size(); ++i) EXPECT_NEAR(twice[i], once[i], 1e-5) << all[i];
}

// The lane loops of the forward pass against plain sums in double, at
// widths that leave every remainder of their lanes (the model's own widths
// leave none).
TEST(NeuralVectorMathTest, LaneLoopsAgreeWithPlainSumsAtEveryRemainder) {
  for (const size_t width : {1, 5, 16, 23, 64, 77}) {
    SCOPED_TRACE(width);
    const size_t count = 3;
    std::vector<float> rows(count * width);
    std::vector<float> query(width);
    std::vector<float> weight(width);
    std::vector<float> bias(width);
    for (size_t i = 0; i < rows.size(); ++i)
      rows[i] = std::sin(0.7f * static_cast<float>(i)) + 0.3f;
    for (size_t i = 0; i < width; ++i) {
      query[i] = std::cos(0.3f * static_cast<float>(i));
      weight[i] = 1.0f + 0.01f * static_cast<float>(i);
      bias[i] = -0.02f * static_cast<float>(i);
    }
    std::vector<const float*> starts;
    for (size_t r = 0; r < count; ++r) starts.push_back(rows.data() + r * width);
    const std::vector<float> weights{0.5f, -1.0f, 2.0f};

    std::vector<float> dots(count);
    scaledDots(query.data(), starts.data(), count, width, 0.25f, dots.data());
    std::vector<float> mixed(width);
    weightedSum(starts.data(), weights.data(), count, width, 0.5f, mixed.data());
    std::vector<float> normed(rows.size());
    layerNorm(rows.data(), normed.data(), count, width, weight.data(), bias.data(), 1e-5f);

    for (size_t r = 0; r < count; ++r) {
      double dot = 0;
      double mean = 0;
      for (size_t i = 0; i < width; ++i) {
        dot += static_cast<double>(query[i]) * starts[r][i];
        mean += starts[r][i];
      }
      EXPECT_NEAR(dots[r], 0.25 * dot, 1e-5);
      mean /= static_cast<double>(width);
      double variance = 0;
      for (size_t i = 0; i < width; ++i) variance += (starts[r][i] - mean) * (starts[r][i] - mean);
      variance /= static_cast<double>(width);
      for (size_t i = 0; i < width; ++i) {
        const double expected =
            (starts[r][i] - mean) / std::sqrt(variance + 1e-5) * weight[i] + bias[i];
        EXPECT_NEAR(normed[r * width + i], expected, 1e-4) << "row " << r << " at " << i;
      }
    }
    for (size_t i = 0; i < width; ++i) {
      double expected = 0;
      for (size_t r = 0; r < count; ++r) expected += static_cast<double>(weights[r]) * starts[r][i];
      EXPECT_NEAR(mixed[i], 0.5 * expected, 1e-5) << "at " << i;
    }
  }
}

// The forward pass reads and makes denormal floats as zero; the thread's
// other arithmetic, the 3-gram's among it, keeps them once it is done.
TEST(NeuralModelTest, ScoringLeavesTheThreadsDenormalsAsTheyWere) {
  REQUIRE_MODEL();
  volatile float smallest = std::numeric_limits<float>::min();
  ASSERT_EQ(std::fpclassify(smallest / 2), FP_SUBNORMAL);
  TokenTree tree(model());
  const std::vector<std::vector<int>> one{fixture()["sentences"][0]["ids"]};
  EXPECT_LT(tree.logProbs(one)[0], 0.0);
  EXPECT_EQ(std::fpclassify(smallest / 2), FP_SUBNORMAL);
}

TEST(NeuralSafetensorsTest, RefusesHeadersThatDoNotDescribeTheirBytes) {
  const auto file = [](const std::string& header, size_t dataBytes) {
    std::string bytes(8, '\0');
    for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>((header.size() >> (8 * i)) & 0xFF);
    return bytes + header + std::string(dataBytes, '\0');
  };
  const struct {
    std::string bytes;
    bool ok;
  } cases[] = {
      {file(R"({"a":{"dtype":"F32","shape":[2,2],"data_offsets":[0,16]}})", 16), true},
      {file(
           R"({"__metadata__":{"format":"pt"},"a":{"dtype":"F32","shape":[],"data_offsets":[0,4]}})",
           4),
       true},
      {file(R"({"a":{"dtype":"F32","shape":[2,2],"data_offsets":[0,16]}})", 15), false},
      {file(R"({"a":{"dtype":"F32","shape":[2,2],"data_offsets":[0,12]}})", 16), false},
      {file(R"({"a":{"dtype":"F32","shape":[2,2],"data_offsets":[8,4]}})", 16), false},
      {file(R"({"a":{"dtype":"Q9","shape":[1],"data_offsets":[0,1]}})", 1), false},
      {file(R"({"a":{"dtype":"F32","shape":[-1],"data_offsets":[0,4]}})", 4), false},
      {file(R"({"a":{"shape":[1],"data_offsets":[0,4]}})", 4), false},
      {file(R"([1,2])", 0), false},
      {file(R"({"a":)", 0), false},
      {std::string("\xff\xff\xff\xff\xff\xff\xff\x7f{}", 10), false},
      {"abc", false},
  };
  for (const auto& c : cases) {
    SafetensorsFile file;
    EXPECT_EQ(file.parse(c.bytes).empty(), c.ok) << c.bytes.substr(8);
  }
}

TEST(NeuralSafetensorsTest, MapsTheModelsWeightsInPlace) {
  REQUIRE_MODEL();
  SafetensorsFile file;
  ASSERT_EQ(file.open(model().folder() + "/model.safetensors"), "");
  const TensorView* wte = file.find("transformer.wte.weight");
  ASSERT_NE(wte, nullptr);
  EXPECT_EQ(wte->shape, (std::vector<int64_t>{50257, 768}));
  EXPECT_EQ(wte->bytes.size(), size_t{50257} * 768 * sizeof(float));
  EXPECT_NE(file.open(model().folder() + "/config.json"), "");
  EXPECT_NE(file.open(model().folder() + "/no-such-file"), "");
}

TEST(NeuralModelTest, NamesWhatAFolderLacks) {
  Gpt2Model m;
  const Status loaded = m.load(QB_SOURCE_DIR "/tests/fixtures");
  EXPECT_FALSE(loaded.ok());
  EXPECT_NE(loaded.message(), "");
  Gpt2Config c;
  EXPECT_EQ(parseGpt2Config(R"({"model_type":"gpt2","n_layer":2,"n_head":2,"n_embd":4,
                                "n_positions":8,"vocab_size":10,"bos_token_id":9})",
                            c),
            "");
  EXPECT_EQ(c.layers, 2);
  EXPECT_EQ(c.bos, 9);
  EXPECT_NE(parseGpt2Config(R"({"model_type":"llama","n_layer":2})", c), "");
  EXPECT_NE(parseGpt2Config(R"({"model_type":"gpt2","n_layer":2,"n_head":3,"n_embd":4,
                                "n_positions":8,"vocab_size":10})",
                            c),
            "");
}

}  // namespace
}  // namespace qb
