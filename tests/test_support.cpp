#include "tests/test_support.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "console/report_printer.h"
#include "pipeline/solve_pipeline.h"

namespace qb::testing {

namespace {

// Every entry gets a line end, the last one too, so {""} becomes one empty line while an empty
// vector becomes no line.
std::string joinLines(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& e : entries) text += e + "\r\n";
  return text;
}

}  // namespace

TempFolder::TempFolder() {
  static int counter = 0;
  path_ = std::filesystem::temp_directory_path() /
          ("qb-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  // A folder left behind by an earlier process with the same id would otherwise bring its files
  // along.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // With an error_code, remove_all reports failure without throwing a filesystem error, which
  // would end the program if it left a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, std::string_view text) const {
  std::ofstream(path_ / name, std::ios::binary) << text;
}

WordTables tablesFrom(const std::vector<std::string>& dictionary,
                      const std::vector<std::string>& contractions) {
  return loadWordTables(joinLines(dictionary), joinLines(contractions));
}

const WordTables& shippedTables() {
  static const WordTables tables = loadWordTables(builtinFinalText(), builtinContractionsText());
  return tables;
}

const TextTables& shippedTextTables() {
  static const TextTables tables;
  return tables;
}

const NameList& shippedNames() { return shippedTextTables().names().get(); }

SolveResources shippedResources(const WordTables& tables, const LanguageModel* model) {
  SolveResources resources;
  resources.tables = &tables;
  resources.model = model;
  shippedTextTables().lendTo(&resources);
  return resources;
}

std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::string maskTimes(std::string text) {
  // "It took S second(s) and M mili-seconds to crack the cryptogram."
  const std::string head = "It took ";
  const std::string tail = " mili-seconds to crack the cryptogram.";
  const std::string middle = " second(s) and ";
  auto isNumber = [](std::string_view s) {
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  for (size_t at = 0; (at = text.find(head, at)) != std::string::npos;) {
    const size_t end = text.find(tail, at);
    const size_t mid = text.find(middle, at);
    if (end == std::string::npos || mid == std::string::npos || mid > end) break;
    // Both views point into text, so they must not be read after the replace below.
    const std::string_view seconds(&text[at + head.size()], mid - at - head.size());
    const std::string_view millis(&text[mid + middle.size()], end - mid - middle.size());
    if (isNumber(seconds) && isNumber(millis)) {
      text.replace(at, end + tail.size() - at, "It took <time>");
    }
    // Moving past the head, replaced or not, keeps find from returning the same place for ever.
    at += head.size();
  }
  return text;
}

std::string terminalScreen(std::string_view written) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    std::string& line = lines.back();
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else if (c == '\x1b' && i + 1 < written.size() && written[i + 1] == '[') {
      size_t end = i + 2;
      while (end < written.size() && !(written[end] >= '@' && written[end] <= '~')) ++end;
      // Without the column test, resize could lengthen the line instead of cutting it.
      if (end < written.size() && written[end] == 'K' && column < line.size()) line.resize(column);
      // An unfinished sequence leaves end at the size of the input, so the loop ends there.
      i = end;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.resize(column, ' ');
        line.push_back(c);
      }
      ++column;
    }
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + (i + 1 < lines.size() ? "\n" : "");
  }
  return text;
}

std::string crackReport(std::string_view text, const WordTables& tables, double accuracy) {
  std::ostringstream out;
  ReportPrinter printer(out, false);
  SolveRequest request{std::string(text), {}};
  request.options.order = SolveOrder::kReport;
  request.options.skipFraction = accuracy;
  solveRequest(request, shippedResources(tables), printer);
  return maskTimes(out.str());
}

std::string randomLetters(size_t n, uint32_t seed) {
  std::string text;
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps at 2^32, so a seed gives the same text everywhere. The letter
    // comes from the upper bits, as the low bits of such a generator repeat quickly. Seed 1 gives
    // state 1103527590, upper half 16838, remainder 16: Q.
    state = state * 1103515245 + 12345;
    text += static_cast<char>('A' + (state >> 16) % 26);
  }
  return text;
}

}  // namespace qb::testing
