// --golden: the run as a golden header for the replay harness of the C
// step. Its rows are the block's own, as the CSV of the same run shows
// them; --golden-steps keeps the first steps; a run beyond
// --golden-max-bytes is refused before anything is written; the header is
// an output like the CSV, refused where it would be a file the run reads
// or writes already.
#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

// The header's integers: the three counts, the coefficients and the rows.
struct GoldenHeader {
  // The -1 stays when the header has no such define, so a missing count fails the comparison
  // instead of passing as a real value.
  long q = -1, width = -1, steps = -1;
  // In the order Kp, Ki, Ksat, Kd, OutLow, OutHigh, as stored integers.
  std::vector<std::int64_t> coefficients;
  // One row for each element of each step, the elements of a step next to each other.
  std::vector<std::vector<std::int64_t>> rows;
};

// Every integer literal of the text, "(-2147483647 - 1)" read as one value.
std::vector<std::int64_t> integersOf(const std::string &text) {
  // C has no literal for the lowest 32-bit value, so it is written as an expression. Left alone,
  // the scan below would read it as two values, -2147483647 and 1. The replacement does not
  // contain the pattern, so the loop ends.
  std::string cleaned = text;
  const std::string lowest = "(-2147483647 - 1)";
  for (std::size_t at; (at = cleaned.find(lowest)) != std::string::npos;) cleaned.replace(at, lowest.size(), "-2147483648");
  std::vector<std::int64_t> values;
  for (std::size_t i = 0; i < cleaned.size();) {
    // A minus counts as a sign only directly before a digit. The cast matters because isdigit is
    // undefined for negative char values.
    const bool negative = cleaned[i] == '-' && i + 1 < cleaned.size() && std::isdigit(static_cast<unsigned char>(cleaned[i + 1]));
    if (!negative && !std::isdigit(static_cast<unsigned char>(cleaned[i]))) {
      ++i;
      continue;
    }
    // The first character is already known to be a sign or a digit, so the search for the end
    // starts after it.
    std::size_t end = i + 1;
    while (end < cleaned.size() && std::isdigit(static_cast<unsigned char>(cleaned[end]))) ++end;
    values.push_back(std::stoll(cleaned.substr(i, end - i)));
    i = end;
  }
  return values;
}

// Reads the text line by line and picks lines by how they start, so it relies on the layout: the
// coefficients on one line and each row on its own.
GoldenHeader parseGolden(const std::string &text) {
  GoldenHeader header;
  std::istringstream lines(text);
  std::string line;
  const std::string define = "#define KORVALIN_GOLDEN_";
  while (std::getline(lines, line)) {
    if (line.starts_with(define)) {
      const std::string rest = line.substr(define.size());
      const std::size_t space = rest.find(' ');
      const std::string name = rest.substr(0, space);
      // Other defines are skipped before std::stol, which throws on text that is not a number.
      if (space == std::string::npos || (name != "Q" && name != "WIDTH" && name != "STEPS")) continue;
      long &count = name == "Q" ? header.q : name == "WIDTH" ? header.width : header.steps;
      count = std::stol(rest.substr(space + 1));
    } else if (line.starts_with("static const int32_t korvalin_golden_coefficients[6] = {")) {
      // Cut at the brace, because the 32 in int32_t and the 6 in the brackets would otherwise be
      // read as coefficients.
      header.coefficients = integersOf(line.substr(line.find('{')));
    } else if (line.starts_with("  {")) {
      // Whatever follows the closing brace is dropped, so digits there do not become columns.
      std::vector<std::int64_t> row = integersOf(line.substr(0, line.find('}')));
      header.rows.push_back(row);
    }
  }
  return header;
}

// At q = 20, 0.1 * 2^20 = 104857.6 and 0.8 * 2^20 = 838860.8. The first test expects 104857 and
// 838860, so converting to the nearest integer would fail it.
const std::vector<std::string> kClosedLoop = {"--width", "2", "--steps", "30", "--kp", "1.5", "--ki", "0.1",
                                              "--ksat", "0.2", "--kd", "0.5", "--out-low", "-0.75", "--out-high",
                                              "0.8", "--plant", "second-order:gain=1,wn=0.3,zeta=0.5",
                                              "--fraction-length", "20"};

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string> &more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

TEST(GoldenOption, RowsAreTheBlocksAsTheCsvOfTheSameRunShowsThem) {
  ScratchDirectory dir;
  const std::string golden = dir.path("run.h").string();
  // --state adds the prev, ui and ud columns and --raw prints stored integers, so the CSV can be
  // compared with the header number for number. Without --output it arrives on standard output.
  const ProgramResult run = runSimulator(with(kClosedLoop, {"--state", "--raw", "--golden", golden}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const CsvTable csv = parseCsv(run.out);
  const GoldenHeader header = parseGolden(readFile(golden));
  EXPECT_EQ(header.q, 20);
  EXPECT_EQ(header.width, 2);
  ASSERT_EQ(header.steps, 30);
  // Kp 1.5, Ki 0.1, Ksat 0.2, Kd 0.5, OutLow -0.75, OutHigh 0.8 as the block converts them at q = 20.
  EXPECT_EQ(header.coefficients, (std::vector<std::int64_t>{1572864, 104857, 209715, 524288, -786432, 838860}));
  // 30 steps of 2 elements. The indexing below relies on this count, so the test stops here if it
  // is wrong.
  ASSERT_EQ(header.rows.size(), 60u);
  // The order of the numbers within a golden row. The CSV columns are found by name, so their own
  // order does not matter.
  const char *const columns[] = {"r", "fb", "y", "prev", "ui", "ud"};
  for (std::size_t element = 0; element < 2; ++element) {
    for (std::size_t c = 0; c < 6; ++c) {
      const std::vector<std::int64_t> expected = csv.integers(columns[c] + std::to_string(element));
      for (std::size_t step = 0; step < 30; ++step) {
        // Step 3 of element 1 is row 3 * 2 + 1 = 7. A row with too few numbers makes at() throw
        // instead of reading past its end.
        ASSERT_EQ(header.rows[step * 2 + element].at(c), expected.at(step))
            << columns[c] << element << " at step " << step;
      }
    }
  }
  EXPECT_NE(readFile(golden).find("--golden"), std::string::npos) << "the options that made the run, in the comment";
}

// The run still has 30 steps, but the header must hold 4 * 2 = 8 rows and state 4 as its step
// count, so that count and rows agree.
TEST(GoldenOption, KeepsOnlyTheFirstSteps) {
  ScratchDirectory dir;
  const std::string golden = dir.path("first.h").string();
  const ProgramResult run = runSimulator(with(kClosedLoop, {"--golden", golden, "--golden-steps", "4"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const GoldenHeader header = parseGolden(readFile(golden));
  EXPECT_EQ(header.steps, 4);
  EXPECT_EQ(header.rows.size(), 8u);
}

TEST(GoldenOption, ARunBeyondTheSizeLimitIsRefusedAndWritesNothing) {
  ScratchDirectory dir;
  const std::string golden = dir.path("big.h").string();
  const std::string csv = dir.path("run.csv").string();
  // 30 steps of 2 elements take (60 + 1) * 24 = 1464 bytes.
  const ProgramResult run =
      runSimulator(with(kClosedLoop, {"--golden", golden, "--golden-max-bytes", "1463", "--output", csv}));
  // Status 2 marks a request refused before the run, unlike the block's own refusals, which end
  // with 1.
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("--golden: 30 steps of 2 elements take 1464 bytes on a target, more than "
                         "--golden-max-bytes 1463; keep the first steps with --golden-steps 29"),
            std::string::npos)
      << run.err;
  // The CSV is missing as well as the header: the size is checked before either output is created.
  EXPECT_TRUE(dir.names().empty()) << "a refused run writes no file";
  // The limit itself is allowed: 1464 bytes pass under 1464 and fail under 1463. The 29 steps
  // suggested above would take (58 + 1) * 24 = 1416 bytes.
  const ProgramResult fits =
      runSimulator(with(kClosedLoop, {"--golden", golden, "--golden-max-bytes", "1464", "--output", csv}));
  EXPECT_EQ(fits.exitStatus, 0) << fits.err;
}

TEST(GoldenOption, FaultsAreRefused) {
  ScratchDirectory dir;
  // The only file that may exist when the test ends; one row below names it as the golden header
  // too.
  const std::string input = dir.write("in.csv", "r,fb\n0.5,0\n0.25,0.125\n");
  const std::string header = dir.path("run.h").string();
  struct Row {
    const char *why;
    std::vector<std::string> arguments;
    const char *message;
  };
  // Each message is only the part that must appear, so the wording around it can change without
  // breaking the row.
  const Row rows[] = {
      {"the header is the CSV", {"--golden", header, "--output", header}, "--golden and --output name the same file"},
      {"the header is the input", {"--input", input, "--golden", input}, "name the same file"},
      {"standard output is for the CSV", {"--golden", "-"}, "--golden: the header goes to a file"},
      {"an empty name", {"--golden", ""}, "--golden: the file name is empty"},
      {"no steps kept", {"--golden", header, "--golden-steps", "0"}, "--golden-steps: '0' is not a step count"},
      {"a shape without a header", {"--golden-steps", "3"}, "--golden-steps: it shapes the golden header"},
      {"a run without steps", {"--golden", header, "--steps", "0"}, "--golden: the run has no steps"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    const ProgramResult run = runSimulator(row.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
  }
  // Checked once after all the rows, as they share the folder: a header written by any of them
  // would show up here.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.csv"}));
}

}  // namespace
}  // namespace korvalin::sim::testing
