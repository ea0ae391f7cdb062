// The result CSV's baseline column: each double as its shortest text, also
// where the writer reuses the text of the step before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/io/csv_output.h"
#include "sim/io/output_file.h"

namespace korvalin::sim {
namespace {

std::string writtenRows(const std::vector<std::vector<double>> &baselines) {
  const auto path = std::filesystem::temp_directory_path() / ("korvalin-csv-" + std::to_string(getpid()) + ".csv");
  {
    OutputFile out(path.string());
    CsvResultWriter writer(out, CsvLayout{2, false, false, true, ""}, true, 24, 24, 24);
    writer.writeHeader();
    std::int64_t step = 0;
    for (const std::vector<double> &yf : baselines) {
      const std::int32_t y[2] = {7, -7};
      writer.writeRow(StepRecord{step++, y, {}, {}, {}, {}, {}, yf, 0.0});
    }
    writer.flush();
    out.commit();
  }
  std::string text;
  {
    // Closed before the removal: Windows refuses to remove an open file.
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(path);
  return text;
}

TEST(CsvBaseline, RepeatedAndChangedValuesEachPrintTheirOwnText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Rows: a value repeated (its text reused), one that changes in its last
  // bit, zero after negative zero (equal as numbers, not as texts), NaN
  // twice (a diverged baseline: an empty field), and two columns that
  // change apart.
  const std::vector<std::vector<double>> rows = {
      {0.1, 2.5},  {0.1, 2.5}, {std::nextafter(0.1, 1.0), 2.5}, {-0.0, 2.5}, {0.0, 2.5},
      {nan, -1e300}, {nan, -1e300}, {0.1, 3.0}};
  EXPECT_EQ(writtenRows(rows),
            "step,y0,y1,yf0,yf1\n"
            "0,7,-7,0.1,2.5\n"
            "1,7,-7,0.1,2.5\n"
            "2,7,-7,0.10000000000000002,2.5\n"
            "3,7,-7,-0,2.5\n"
            "4,7,-7,0,2.5\n"
            "5,7,-7,,-1e+300\n"
            "6,7,-7,,-1e+300\n"
            "7,7,-7,0.1,3\n");
}

}  // namespace
}  // namespace korvalin::sim
