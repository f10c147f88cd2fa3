// Which words belong together: FAIL and SUCCEED, BIRD and SING, LIVE and
// LIFE. A 3-gram model sees three words at a time, so it cannot tell that a
// word fits the rest of its sentence; an association between the words of
// a text can, where two decodings read about as likely word by word.
//
// Words are given as upper-case letters A-Z (an apostrophe ends the part
// that counts: DOESN'T is DOESN). An association is shared by searches
// running at once: every method is safe to call from several threads at the
// same time.
#ifndef QB_SCORING_ASSOCIATION_H_
#define QB_SCORING_ASSOCIATION_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"

namespace qb {

class Association {
 public:
  virtual ~Association() = default;

  // How much two words belong together: 0 for nothing in common, up to 1
  // for words of the same meaning. Symmetric. Inflected forms count as
  // their base word (SINGS and SINGING as SING). Words that carry no meaning
  // of their own (THE, OF, IS) are associated with nothing.
  [[nodiscard]] virtual double pair(std::string_view a, std::string_view b) const = 0;

  // Reads and tables now what the first lookup would, so that a thread of
  // its own can do it while searches run. Optional; lookups work without.
  virtual void prepare() const {}
};

// The association from WordNet 3.0 (Debian package wordnet-base): its files
// are opened when loaded, their indexes and exception lists are read and
// tabled when prepared or at the first lookup, and a word's senses,
// relations and glosses are looked up the first time the word is asked
// about.

// Where the Debian package wordnet-base puts WordNet's files.
std::string defaultWordNetDir();

// Opens WordNet's files in `dir` into *association. On failure it is null
// and the status names the file and the Debian package that provides it.
[[nodiscard]] Status loadWordNet(const std::string& dir, std::unique_ptr<Association>* association);

// Where a face takes WordNet from: a folder, or nowhere, when the ranking
// does without it.
struct WordNetChoice {
  std::string dir = defaultWordNetDir();
  bool off = false;
};

// Loads the choice: no association, and ok, when it is off.
[[nodiscard]] Status loadWordNet(const WordNetChoice& choice,
                                 std::unique_ptr<Association>* association);

}  // namespace qb

#endif  // QB_SCORING_ASSOCIATION_H_
