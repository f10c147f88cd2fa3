// The option value parser and the number text: whatever parses, printed and
// parsed again, is the same double.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<double> value = qb::parseNumber(text)) {
    if (!std::isfinite(*value)) std::abort();
    const std::string shown = qb::numberText(*value);
    const std::optional<double> back = qb::parseNumber(shown);
    if (!back || std::memcmp(&*back, &*value, sizeof(double)) != 0) std::abort();
  }
  // Any double's text reads back as itself.
  if (size == sizeof(double)) {
    double value;
    std::memcpy(&value, data, sizeof value);
    if (std::isfinite(value)) {
      const std::optional<double> back = qb::parseNumber(qb::numberText(value));
      if (!back || std::memcmp(&*back, &value, sizeof(double)) != 0) std::abort();
    }
  }
  return 0;
}
