// The entries of the statistics files of data/ (letters4.txt, words1.txt):
// one a line, upper-case letters A-Z, a blank, a number.
#ifndef QB_NOBREAKS_STAT_ENTRIES_H_
#define QB_NOBREAKS_STAT_ENTRIES_H_

#include <functional>
#include <string_view>

namespace qb {

// Calls take(letters, number) for each entry of `text`, in order; a line of
// another form (CR line ends aside) is passed over.
void forEachEntry(std::string_view text, const std::function<void(std::string_view, double)>& take);

}  // namespace qb

#endif  // QB_NOBREAKS_STAT_ENTRIES_H_
