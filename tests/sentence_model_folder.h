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

// The snapshot folder of kTestSentenceModel in the cache, or empty.
std::string testSentenceModelFolder();

// The model, loaded once for every test; null when it cannot be, with the
// reason and how to fetch it in `error`.
const Gpt2Model* testSentenceModel(std::string* error);

}  // namespace qb::testing

#endif  // QB_TESTS_SENTENCE_MODEL_FOLDER_H_
