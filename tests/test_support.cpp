#include "tests/test_support.h"

#include <regex>
#include <sstream>

#include "console/report_printer.h"
#include "solver/cracking_run.h"

namespace qb::testing {

namespace {

std::string joinLines(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& e : entries) text += e + "\r\n";
  return text;
}

}  // namespace

WordTables tablesFrom(const std::vector<std::string>& dictionary,
                      const std::vector<std::string>& contractions) {
  return loadWordTables(joinLines(dictionary), joinLines(contractions));
}

const WordTables& shippedTables() {
  static const WordTables tables = loadWordTables(builtinFinalText(), builtinContractionsText());
  return tables;
}

std::string maskTimes(std::string text) {
  static const std::regex time(
      "It took -?[0-9]+ second\\(s\\) and -?[0-9]+ mili-seconds to crack the cryptogram\\.");
  return std::regex_replace(text, time, "It took <time>");
}

std::string crackReport(std::string_view text, const WordTables& tables, double accuracy) {
  std::ostringstream out;
  ReportPrinter printer(out, false);
  CrackSettings settings;
  settings.percentCanSkip = accuracy;
  crackCryptogram(text, tables.words, tables.contractionWords, settings, printer);
  return maskTimes(out.str());
}

}  // namespace qb::testing
