// korvalin-sim verify: a target's log against the block's run of the same
// options or golden header. Equal logs give 0; one value changed names its
// step, element and array with 1; a shortened or lengthened log gives 1; a
// malformed log or header gives 2 and FILE:LINE:COLUMN.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

// Stored integers at q = 24: 1.0 and 3.0 against 0.25 and 0 twice, then
// signs mixed, the ends of the range (the error wraps), small values.
const char *const kInput =
    "r0,r1,fb0,fb1\n"
    "16777216,50331648,4194304,0\n16777216,50331648,4194304,0\n-33554432,8388608,16777216,-16777216\n"
    "2147483647,-2147483648,-1,1\n2097152,-2097152,0,0\n16777216,16777216,16777216,16777216\n";

std::vector<std::string> runOptions(const std::string &input) {
  return {"--input", input, "--raw", "--kp", "1.25", "--ki", "0.25", "--ksat", "0.5", "--kd", "0.75",
          "--out-low", "-1.5", "--out-high", "1.5"};
}

// The block's own log of the run: its CSV of stored integers with the state.
struct Fixture {
  ScratchDirectory dir;
  std::string input, log, golden;
  Fixture() {
    input = dir.write("in.csv", kInput);
    log = dir.path("log.csv").string();
    golden = dir.path("run.h").string();
    std::vector<std::string> arguments = runOptions(input);
    arguments.insert(arguments.end(), {"--state", "--output", log, "--golden", golden});
    const ProgramResult run = runSimulator(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
  }
  ProgramResult verify(const std::string &logPath, bool againstGolden) const {
    std::vector<std::string> arguments = {"verify", logPath};
    if (againstGolden) {
      arguments.insert(arguments.end(), {"--golden-header", golden});
    } else {
      const std::vector<std::string> options = runOptions(input);
      arguments.insert(arguments.end(), options.begin(), options.end());
    }
    return runSimulator(arguments);
  }
};

// The log's lines with one field of one line replaced.
std::string withField(const std::string &text, std::size_t lineIndex, std::size_t field, const std::string &value) {
  std::istringstream in(text);
  std::string line, out;
  for (std::size_t n = 0; std::getline(in, line); ++n) {
    if (n == lineIndex) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
      fields.at(field) = value;
      line.clear();
      for (std::size_t f = 0; f < fields.size(); ++f) line += (f ? "," : "") + fields[f];
    }
    out += line + "\n";
  }
  return out;
}

std::string firstLines(const std::string &text, std::size_t count) {
  std::istringstream in(text);
  std::string line, out;
  for (std::size_t n = 0; n < count && std::getline(in, line); ++n) out += line + "\n";
  return out;
}

TEST(Verify, TheBlocksOwnLogIsEqualToItsRunAndToItsGoldenHeader) {
  const Fixture f;
  for (const bool golden : {false, true}) {
    const ProgramResult run = f.verify(f.log, golden);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("equal to the block's run: 6 steps of 2 elements, y and the work vectors"),
              std::string::npos)
        << run.out;
  }
}

TEST(Verify, NamesTheFirstDifference) {
  const Fixture f;
  const std::string log = readFile(f.log);
  struct Row {
    const char *why;
    std::string text;
    int status;
    const char *message;
  };
  // Columns: step, y0, y1, prev0, prev1, ui0, ui1, ud0, ud1; line 1 is the header.
  const Row rows[] = {
      {"UI of element 1 at step 3 changed", withField(log, 4, 6, "12345"), 1,
       ":5: step 3 element 1 UI_REG3: the block gives "},
      {"y of element 0 at step 0 changed", withField(log, 1, 1, "0"), 1, ":2: step 0 element 0 y: the block gives "},
      {"the log stops early", firstLines(log, 4), 1, ": the log ends after 3 steps; the block's run has 6"},
      {"the log goes on past the run", log + "6,0,0,0,0,0,0,0,0\n", 1, ":8: step 6 is beyond the block's run of 6 steps"},
      {"a field that is no integer", withField(log, 3, 4, "1.5"), 2, ":4:"},
      {"a line with a field missing", firstLines(log, 2) + "1,2,3\n", 2, ":3:6: the line has 3 fields, the header 9"},
      {"a step out of order", withField(log, 2, 0, "7"), 2, ":3:1: step 7 where step 1 was due"},
      {"a header without y0", "step,prev0\n0,1\n", 2, ":1:6: the header names y0 after step"},
      {"an empty log", "", 2, ":1:1: the log is empty"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    const std::string path = f.dir.write("changed.csv", row.text);
    for (const bool golden : {false, true}) {
      const ProgramResult run = f.verify(path, golden);
      EXPECT_EQ(run.exitStatus, row.status) << run.err;
      EXPECT_NE(run.err.find(path + row.message), std::string::npos) << run.err;
    }
  }
}

TEST(Verify, AMalformedGoldenHeaderIsBadInput) {
  const Fixture f;
  const std::string header = readFile(f.golden);
  const std::size_t row = header.find("  {");
  ASSERT_NE(row, std::string::npos);
  std::string broken = header;
  broken.replace(row + 3, 1, "x");
  const std::string path = f.dir.write("broken.h", broken);
  const ProgramResult run = runSimulator({"verify", f.log, "--golden-header", path});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find(path + ":"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(":4: a 32-bit integer literal was due here"), std::string::npos) << run.err;
}

// A header whose KORVALIN_GOLDEN_STEPS x KORVALIN_GOLDEN_WIDTH passes 2^64
// and wraps to the rows it holds: it is refused, neither taken as a run of
// no steps nor read past its rows.
TEST(Verify, AHeaderWhoseStepsTimesWidthPassTwoToTheSixtyFourIsBadInput) {
  struct Case {
    const char *steps, *width;
    int rows;
    const char *why;
  };
  const Case cases[] = {
      {"4611686018427387904", "4", 0, "2^62 x 4 wraps to 0: no rows for a run of no steps"},
      {"6148914691236517206", "3", 1, "(2^64 + 1) / 3 x 3 wraps to 1: one row where a step needs three"},
  };
  ScratchDirectory dir;
  for (const Case &c : cases) {
    std::string header = std::string("#define KORVALIN_GOLDEN_Q 24\n#define KORVALIN_GOLDEN_WIDTH ") + c.width +
                         "\n#define KORVALIN_GOLDEN_STEPS " + c.steps +
                         "\nstatic const int32_t korvalin_golden_coefficients[6] = {0, 0, 0, 0, 0, 0};\n";
    for (int row = 0; row < c.rows; ++row) header += "  {0, 0, 0, 0, 0, 0},\n";
    const std::string path = dir.write("wrapping.h", header);
    const std::string log = dir.write("log.csv", "step,y0,y1,y2,y3\n");
    const ProgramResult run = runSimulator({"verify", log, "--golden-header", path});
    EXPECT_EQ(run.exitStatus, 2) << c.why << "\n" << run.err;
    EXPECT_NE(run.err.find(path + ":"), std::string::npos) << c.why << "\n" << run.err;
    EXPECT_NE(run.err.find("not KORVALIN_GOLDEN_STEPS " + std::string(c.steps)), std::string::npos) << c.why << "\n" << run.err;
  }
}

}  // namespace
}  // namespace korvalin::sim::testing
