// Every fault in a CSV input ends the run with its place in the file, exit
// status 2, and no output file, however far the run had come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "sim/text/quoted_text.h"

namespace korvalin::sim::testing {
namespace {

// One row of the table: the file's bytes, extra options for the run, and the text expected in the
// error output. The message is searched for as a substring, so it may stop early, as "502:5: 'x'
// in column 'fb'" does.
struct Fault {
  const char *why;
  std::string csv;
  std::vector<std::string> options;
  std::string message;  // after "<file>:"
};

// 500 good rows, so that a fault at the end meets an output already written.
std::string goodRows() {
  std::string rows;
  for (int k = 0; k < 500; ++k) rows += "0.5,-0.25\n";
  return rows;
}

// Every column the block can use and a time column, then one more.
std::string manyColumns() {
  // The loop ends at k = 32766, which makes 32767 pairs or 65534 columns; t is the 65535th and
  // r32767 the first one too many. That last name and its newline are 7 characters, so it starts
  // at column size() - 6, which the table's row computes.
  std::string header = "r0,fb0";
  for (int k = 1; k < 32767; ++k) header += ",r" + std::to_string(k) + ",fb" + std::to_string(k);
  return header + ",t,r32767\n";
}

const std::vector<Fault> &faults() {
  // Places are line:column, both counted from 1. A missing column is reported just past the
  // header's end: "r0,r1,fb0" has 9 characters, hence 1:10. Blanks before a name or number are
  // skipped, so in "r0,fb0, r0" the duplicate is at 9, not 8. The row with a NUL passes its length
  // of 11, because a string built from the bare literal would end at that byte.
  static const std::vector<Fault> table{
      {"no header at all", "", {}, "1:1: no header row"},
      {"blank lines only", "\n\r\n\n", {}, "4:1: no header row"},
      {"a header without r/fb pairs", "x,y\n1,2\n", {}, "1:1: unknown column 'x'"},
      {"an r column without its fb", "r0\n1\n", {}, "1:3: missing column 'fb0'"},
      {"widths that do not match", "r0,r1,fb0\n1,2,3\n", {}, "1:10: missing column 'fb1'"},
      {"a gap in the elements", "r0,fb0,r2,fb2\n", {}, "1:14: missing column 'r1'"},
      {"a duplicate column", "r0,fb0, r0\n", {}, "1:9: duplicate column 'r0'"},
      {"r is r0", "r,fb,r0\n", {}, "1:6: duplicate column 'r0'"},
      {"the bare name with two elements", "r,fb,r1,fb1\n", {}, "1:1: column 'r' names the single element"},
      {"an index with a leading zero", "r00,fb0\n", {}, "1:1: unknown column 'r00'"},
      {"an empty column name", "r0,,fb0\n", {}, "1:4: empty column name"},
      {"a bad number", "r,fb\n1,abc\n", {}, "2:3: 'abc' in column 'fb' is not a finite real number"},
      {"trailing junk", "r,fb\n1.5x,0\n", {}, "2:1: '1.5x' in column 'r' is not a finite real number"},
      {"NaN text", "r,fb\nnan,0\n", {}, "2:1: 'nan' in column 'r' is not a finite real number"},
      {"an infinity", "r,fb\n0, -inf\n", {}, "2:4: '-inf' in column 'fb' is not a finite real number"},
      {"an empty field", "r,fb\n,1\n", {}, "2:1: empty field in column 'r'"},
      {"a short row", "r,fb\n1\n", {}, "2:2: the row has 1 fields, the header 2 (column 'fb' is missing)"},
      {"a long row", "r,fb\n1,2,3\n", {}, "2:5: the row has more fields than the header's 2"},
      {"beyond the range of Q24", "r,fb\n128,0\n", {}, "2:1: '128' in column 'r' lies outside the range of Q24, "
                                                       "-128 to 127.99999994039536"},
      {"below the range of Q24", "fb,r\n0,-128.00000003\n", {},
       "2:3: '-128.00000003' in column 'r' lies outside the range of Q24"},
      {"a fraction in raw input", "r,fb\n1.5,0\n", {"--raw"}, "2:1: '1.5' in column 'r' is not a 32-bit integer"},
      {"beyond int32 in raw input", "r,fb\n0,2147483648\n", {"--raw"},
       "2:3: '2147483648' in column 'fb' is not a 32-bit integer"},
      {"a fault after 500 good rows", "r,fb\n" + goodRows() + "0.5,x\n", {}, "502:5: 'x' in column 'fb'"},
      {"the column named as the header names it", "r0,fb0\n1,abc\n", {}, "2:3: 'abc' in column 'fb0'"},
      // Input bytes in messages: escaped, and a long field cut short.
      {"a NUL in a field", std::string("r,fb\n1,2\0003\n", 11), {},
       "2:3: '2\\x003' in column 'fb' is not a finite real number"},
      {"terminal controls in a field", "r,fb\n1,\x1b]0;owned\x07\r\n", {},
       "2:3: '\\x1b]0;owned\\x07' in column 'fb' is not"},
      {"a byte that is not UTF-8", "r,fb\n1,\xff\xc3\xa9\n", {}, "2:3: '\\xff\xc3\xa9' in column 'fb'"},
      {"a very long field", "r,fb\n1," + std::string(100000, '7') + "x\n", {},
       "2:3: '" + std::string(48, '7') + "...' in column 'fb' is not a finite real number"},
      {"a header of commas", std::string(5 << 20, ',') + "\n", {}, "1:1: line longer than 4 MiB"},
      {"too many columns", manyColumns(), {},
       "1:" + std::to_string(manyColumns().size() - 6) + ": more than 65535 columns"},
      {"a bad time", "t,r,fb\nnan,1,2\n", {}, "2:1: 'nan' in column 't' is not a finite real number"},
      {"two time columns", "t,r,fb,time\n", {}, "1:8: a second time column 'time' (the first is at column 1)"},
      {"a time column alone", "time\n1\n", {}, "1:5: no signal columns"},
  };
  return table;
}

TEST(CsvFaults, EachEndsWithItsPlaceExitStatus2AndNoOutputFile) {
  for (const Fault &fault : faults()) {
    // A new directory for each row, so that the listing at the end shows what this run left and
    // nothing of the rows before.
    ScratchDirectory dir;
    const std::string input = dir.write("in.csv", fault.csv);
    // Both a result CSV and a plot are asked for, so the listing below covers either kind of
    // output.
    std::vector<std::string> arguments{"--input", input, "--output", dir.path("out.csv").string(), "--plot",
                                       dir.path("out.svg").string()};
    arguments.insert(arguments.end(), fault.options.begin(), fault.options.end());
    const ProgramResult run = runSimulator(arguments);
    EXPECT_EQ(run.exitStatus, 2) << fault.why;
    // The file name is searched for together with the place and message, so a right message with a
    // wrong line or column fails. Text before or after it is allowed.
    EXPECT_NE(run.err.find(input + ":" + fault.message), std::string::npos)
        << fault.why << "\n  wanted: " << input << ":" << fault.message << "\n  got:    " << run.err;
    // The whole listing is compared, so a partly written or temporary file left beside the input
    // fails as well as a finished output. The row with 500 good rows leans on this most.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.csv"}) << fault.why;
  }
}

TEST(CsvFaults, StandardInputIsNamedSo) {
  const ProgramResult run = runSimulator({"--input", "-"}, "r,fb\n1,?\n");
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("<stdin>:2:3: '?' in column 'fb'"), std::string::npos) << run.err;
}

TEST(CsvFaults, AMissingInputFileIsAUsageError) {
  ScratchDirectory dir;
  // The scratch directory is new and nothing is written to it, so the file is sure to be absent.
  const ProgramResult run = runSimulator({"--input", dir.path("none.csv").string()});
  EXPECT_EQ(run.exitStatus, 2);
  // The expected name goes through quotedFileName as well, so the test holds for whatever
  // characters the temporary path contains.
  EXPECT_NE(run.err.find("cannot open input " + quotedFileName(dir.path("none.csv").string())), std::string::npos) << run.err;
}

}  // namespace
}  // namespace korvalin::sim::testing
