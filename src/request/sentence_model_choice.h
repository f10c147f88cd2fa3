// The sentence model a face is told to rank with (--sentence-model
// NAME|DIR): a folder of its own, or the name of a model in the Hugging
// Face hub's cache (hub/model_cache.h), never fetched here. The faces that
// rank load it once, with this, and share it across their solves.
#ifndef QB_REQUEST_SENTENCE_MODEL_CHOICE_H_
#define QB_REQUEST_SENTENCE_MODEL_CHOICE_H_

#include <string>

#include "base/status.h"
#include "neural/sentence_model.h"

namespace qb {

// Loads the model that `nameOrFolder` names into `model`: a folder where
// one is there by that path, else the cached model of that name. On
// failure says why in one line, as a face prints it after its prefix.
[[nodiscard]] Status loadChosenSentenceModel(const std::string& nameOrFolder, SentenceModel* model);

}  // namespace qb

#endif  // QB_REQUEST_SENTENCE_MODEL_CHOICE_H_
