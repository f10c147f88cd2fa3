// One solve from its request to its sink: what reaches the sink, and a
// model that fails while it loads in the background, told as a status.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pipeline/solve_either.h"
#include "pipeline/solve_pipeline.h"
#include "scoring/language_model.h"
#include "tests/rank_fake_model.h"
#include "tests/test_support.h"
#include "words/word_lists.h"

namespace qb {
namespace {

using testing::FakeModel;
using testing::shippedResources;

const std::map<std::string, double> kWords = {{"WE", -1}, {"GO", -1.5}, {"ME", -2}, {"MOTH", -3}};

// Keeps what a solve sent, in order.
class Recorder : public SolveSink {
 public:
  void progress(const SolveProgress& /*progress*/) override {
    EXPECT_EQ(ends, 0) << "progress after the end";
  }
  void ended(SolveResult result) override {
    ++ends;
    last = std::move(result);
  }
  int ends = 0;
  SolveResult last;
};

std::unique_ptr<LanguageModel> failingModel() {
  return loadInBackground([](std::unique_ptr<LanguageModel>*) {
    return Status::NotFound("cannot read the language model here");
  });
}

TEST(SolvePipeline, AModelThatFailsToLoadIsToldAsAStatus) {
  const WordTables tables = loadWordTables("WE\nGO\nME\nMOTH\n", "");
  struct Case {
    const char* cryptogram;
    WordBreaks wordBreaks;
  };
  // With word breaks (the key search, then the ranking), without them (the
  // climbing search), and with breaks but no key, where the key climber
  // would take over.
  const std::vector<Case> cases = {
      {"XY QR", WordBreaks::kKept},
      {"XYQRX YQRXY QRXYQ", WordBreaks::kNone},
      {"ABCDEFG HIJKLMN", WordBreaks::kKept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cryptogram);
    const std::unique_ptr<LanguageModel> model = failingModel();
    SolveRequest request{c.cryptogram, {}};
    request.options.wordBreaks = c.wordBreaks;
    Recorder sink;
    solveRequest(request, shippedResources(tables, model.get()), sink);
    EXPECT_EQ(sink.ends, 1);
    EXPECT_TRUE(sink.last.status.isUnavailable());
    EXPECT_EQ(sink.last.status.message(), "cannot read the language model here");
    EXPECT_TRUE(sink.last.solutions.empty());
  }
}

TEST(SolvePipeline, TheSinkGetsWhatTheSolveGives) {
  const WordTables tables = loadWordTables("WE\nGO\nME\nMOTH\n", "");
  const FakeModel model(kWords);
  const SolveResources resources = shippedResources(tables, &model);
  for (const SolveOrder order : {SolveOrder::kLikely, SolveOrder::kSearch}) {
    SolveRequest request{"XY QR", {}};
    request.options.order = order;
    Recorder sink;
    solveRequest(request, resources, sink);
    const SolveResult direct = solveEitherForm(request.cryptogram, request.options, resources);
    ASSERT_EQ(sink.ends, 1);
    EXPECT_TRUE(sink.last.status.ok());
    ASSERT_FALSE(direct.solutions.empty());
    ASSERT_EQ(sink.last.solutions.size(), direct.solutions.size());
    for (size_t i = 0; i < direct.solutions.size(); ++i) {
      EXPECT_EQ(sink.last.solutions[i].text, direct.solutions[i].text);
    }
  }
}

}  // namespace
}  // namespace qb
