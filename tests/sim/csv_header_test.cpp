// The header of an input CSV: which column feeds which element of which port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/io/csv_input.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {
namespace {

std::string columnsOf(const CsvHeader &header) {
  std::string text;
  for (const CsvColumn &column : header.columns) {
    if (!text.empty()) text += ' ';
    text += columnName(column);
  }
  return text;
}

TEST(CsvHeader, MapsColumnsInAnyOrder) {
  struct Case {
    const char *line;
    std::int32_t width;
    const char *columns;
  };
  const Case cases[] = {
      {"r,fb", 1, "r0 fb0"},
      {"fb,r", 1, "fb0 r0"},
      {"r0,fb0", 1, "r0 fb0"},
      {"r,fb0", 1, "r0 fb0"},  // the bare name is element 0, mixing is fine at width 1
      {" fb1 ,r0,\tr1,fb0", 2, "fb1 r0 r1 fb0"},
      {"r10,r9,r8,r7,r6,r5,r4,r3,r2,r1,r0,fb0,fb1,fb2,fb3,fb4,fb5,fb6,fb7,fb8,fb9,fb10", 11,
       "r10 r9 r8 r7 r6 r5 r4 r3 r2 r1 r0 fb0 fb1 fb2 fb3 fb4 fb5 fb6 fb7 fb8 fb9 fb10"},
  };
  for (const Case &c : cases) {
    const CsvHeader header = parseCsvHeader(c.line, "in.csv", 1);
    EXPECT_EQ(header.width, c.width) << c.line;
    EXPECT_EQ(columnsOf(header), c.columns) << c.line;
  }
}

TEST(CsvHeader, RefusesWithThePlaceOfTheFault) {
  struct Case {
    const char *line;
    const char *message;
  };
  const Case cases[] = {
      {"", "in.csv:7:1: empty column name"},
      {"r0,fb0,", "in.csv:7:8: empty column name"},
      {"step,r,fb", "in.csv:7:1: unknown column 'step'"},
      {"R0,fb0", "in.csv:7:1: unknown column 'R0'"},
      {"r-1,fb0", "in.csv:7:1: unknown column 'r-1'"},
      {"r+1,fb1", "in.csv:7:1: unknown column 'r+1'"},
      {"r0,fb0,fb0", "in.csv:7:8: duplicate column 'fb0' (element 0 is named at column 4 already)"},
      {"r1,fb1", "in.csv:7:7: missing column 'r0'"},
      // An index far beyond the columns: the lowest missing element is named, nothing is allocated for it.
      {"r2147483647,fb0", "in.csv:7:16: missing column 'r0'"},
      {"r2147483648,fb0", "in.csv:7:1: unknown column 'r2147483648'"},
  };
  for (const Case &c : cases) {
    try {
      parseCsvHeader(c.line, "in.csv", 7);
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const UsageError &error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.line << "\n  got: " << error.what();
    }
  }
}

}  // namespace
}  // namespace korvalin::sim
