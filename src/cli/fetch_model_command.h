// `quillenbrooke fetch-model [NAME]`: fetches a sentence model from the
// Hugging Face hub into the hub's cache, where the ranking finds it, and
// prints its folder.
#ifndef QB_CLI_FETCH_MODEL_COMMAND_H_
#define QB_CLI_FETCH_MODEL_COMMAND_H_

#include <ostream>
#include <string>

#include "hub/hub_settings.h"
#include "hub/model_cache.h"

namespace qb {

struct FetchModelCommand {
  std::string name = kDefaultModelName;  // ORG/NAME on the hub
};

// Prints the model's folder on `out`; on a terminal (`errorIsTerminal`)
// shows each file's progress on `err`. Returns the exit status: 0, or 2
// with one line on `err` when the model could not be had.
int runFetchModel(const FetchModelCommand& command, const HubSettings& settings, std::ostream& out,
                  std::ostream& err, bool errorIsTerminal);

}  // namespace qb

#endif  // QB_CLI_FETCH_MODEL_COMMAND_H_
