/*
 * Walks the text line by line, checks each line's form and hands the entries that pass to the
 * callback.
 */
#include "nobreaks/stat_entries.h"

#include <cstdlib>
#include <string>

namespace qb {

void forEachEntry(std::string_view text,
                  const std::function<void(std::string_view, double)>& take) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos || space + 1 == line.size()) continue;
    bool letters = true;
    for (size_t i = 0; i < space; ++i) letters = letters && line[i] >= 'A' && line[i] <= 'Z';
    if (!letters) continue;
    // strtod needs a terminated string, which a view into the text is not.
    const std::string number(line.substr(space + 1));
    char* rest = nullptr;
    const double value = std::strtod(number.c_str(), &rest);
    // Refuses a line without a number or with anything after it, as in AB -2.5 x.
    if (rest == number.c_str() || *rest != 0) continue;
    take(line.substr(0, space), value);
  }
}

}  // namespace qb
