// A small dictionary for the fuzz targets: enough words of each short length
// that searches branch, few enough that no input searches for long.
#ifndef QB_TESTS_FUZZ_FUZZ_TABLES_H_
#define QB_TESTS_FUZZ_FUZZ_TABLES_H_

#include "words/word_lists.h"

namespace qb::fuzzing {

inline const WordTables& smallTables() {
  static const WordTables tables = loadWordTables(
      "A\r\nI\r\nAN\r\nAT\r\nBE\r\nDO\r\nGO\r\nHE\r\nIN\r\nIS\r\nIT\r\nME\r\nNO\r\nOF\r\nON\r\n"
      "SO\r\nTO\r\nUP\r\nWE\r\nAND\r\nARE\r\nBUT\r\nCAN\r\nDID\r\nEYE\r\nFOR\r\nHAD\r\nHIS\r\n"
      "NOT\r\nONE\r\nSEE\r\nTHE\r\nTOO\r\nWAS\r\nYOU\r\nBEEN\r\nDOGS\r\nFROM\r\nHAVE\r\nLIFE\r\n"
      "LOVE\r\nNOON\r\nTHAT\r\nTHIS\r\nWHAT\r\nWITH\r\nYOUR\r\nABOUT\r\nEVERY\r\nHELLO\r\n"
      "NEVER\r\nPEOPLE\r\nTHINGS\r\nCAN'T\r\nBACK-UP\r\n",
      "aint\r\ncant\r\ndont\r\nhes\r\nId\r\nIm\r\nisnt\r\nlets\r\nshes\r\nthats\r\nwont\r\nyoure");
  return tables;
}

}  // namespace qb::fuzzing

#endif  // QB_TESTS_FUZZ_FUZZ_TABLES_H_
