#include "nobreaks/stat_entries.h"

#include <charconv>
#include <system_error>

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
    const std::string_view number = line.substr(space + 1);
    double value = 0;
    const auto [rest, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || rest != number.data() + number.size()) continue;
    take(line.substr(0, space), value);
  }
}

}  // namespace qb
