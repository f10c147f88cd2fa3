// Where the tests find the sentence model they check against: distilgpt2,
// as the Hugging Face hub's own client leaves it in its cache (HF_HUB_CACHE,
// else HF_HOME/hub, else ~/.cache/huggingface/hub). A test that needs it
// fails when it is not there; it never skips.
#ifndef QB_TESTS_SENTENCE_MODEL_FOLDER_H_
#define QB_TESTS_SENTENCE_MODEL_FOLDER_H_

#include <string>

#include "neural/gpt2_model.h"

namespace qb::testing {

// The hub name of the model the fixture was made from.
inline constexpr const char* kTestSentenceModel = "distilbert/distilgpt2";

// A close call that the 3-gram loses (THE WIG ... YET OTHERS) and the
// sentence model settles.
inline const std::string kPig =
    "ISO NRT, RK R FH CZI HRUIFBOC, TRYOU LU SFH FCW NZAB FCW DFXZC. QOI ZISOAU ISRCB SRU SOFAI "
    "RU DRT.";
inline const std::string kPigPlain =
    "THE PIG, IF I AM NOT MISTAKEN, GIVES US HAM AND PORK AND BACON. LET OTHERS THINK HIS HEART "
    "IS BIG.";
inline const std::string kPigWithout =
    "THE WIG, IF I AM NOT MISTAKEN, GIVES US HAM AND WORK AND BACON. YET OTHERS THINK HIS HEART "
    "IS BIG.";

// The snapshot folder of kTestSentenceModel in the cache, or empty.
std::string testSentenceModelFolder();

// The model, loaded once for every test; null when it cannot be, with the
// reason and how to fetch it in `error`.
const Gpt2Model* testSentenceModel(std::string* error);

}  // namespace qb::testing

#endif  // QB_TESTS_SENTENCE_MODEL_FOLDER_H_
