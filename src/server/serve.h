// `quillenbrooke serve`: the web page and its API, on this machine only
// unless asked otherwise, until Ctrl-C or SIGTERM. Then it stops cleanly:
// running searches are cancelled, the requests in hand answered and every
// connection closed. At its start it raises its limit of open files as far
// as it may, as each connection takes one.
#ifndef QB_SERVER_SERVE_H_
#define QB_SERVER_SERVE_H_

#include <ostream>
#include <string>

#include "scoring/association.h"
#include "words/word_lists.h"

namespace qb {

struct ServeCommand {
  std::string host = "127.0.0.1";
  int port = 8080;    // 0: any free port (the line printed names it)
  std::string model;  // the word model's path
  WordNetChoice wordnet;
  WordListFiles wordLists;  // the built-in lists where a path is empty
  // The sentence model that settles close calls as well, a folder or a name
  // in the Hugging Face hub's cache, loaded before the server listens; none
  // when empty or turned off.
  std::string sentenceModel;
  bool noSentenceModel = false;
};

// At most this many searches run at once.
inline constexpr size_t kMaxSearches = 2;

// Prints "Serving on http://HOST:PORT/" on `out` once it listens (and takes
// the stop signals), and problems as one line on `err` (a word list or a
// sentence model that cannot be loaded among them). Returns the exit
// status: 0 after a stop by signal, 2 when it cannot start.
int runServe(const ServeCommand& command, std::ostream& out, std::ostream& err);

}  // namespace qb

#endif  // QB_SERVER_SERVE_H_
