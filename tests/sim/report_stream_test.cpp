// The report is written as it is made, an element at a time: the same bytes
// as the record printed whole, without ever holding the text of a wide run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "program_run.h"
#include "sim/report/json_report.h"

namespace korvalin::sim::testing {
namespace {

// A run's record with every kind of field: a parameter, a warning with a
// line break, wraps, ranges, the float difference and metrics on some elements.
RunResult recordOf(std::size_t width) {
  RunResult result;
  result.analysed = true;
  result.fractionLength = 24;
  result.steps = 7;
  result.width = width;
  result.closedLoop = true;
  result.warnings = {"warning in 'pid':\nKp wraps"};
  EffectiveParameter kp;
  kp.name = "Kp";
  kp.option = "--kp";
  result.parameters.push_back(kp);
  for (std::size_t i = 0; i < width; ++i) {
    ElementResult element;
    element.wraps[0].count = static_cast<std::int64_t>(i);
    element.ranges[0].add(-static_cast<std::int64_t>(i), 1, i);
    if (i % 2 == 0) element.floatDifference = FloatDifference{0.5, 8.0, 3, 0.25, 4.0, 0.125, 2.0};
    if (i % 3 == 0) {
      StepMetrics metrics;
      metrics.riseTime = 4.0;
      metrics.note = "no overshoot: \"none\"";
      element.metrics = metrics;
    }
    result.elements.push_back(element);
  }
  return result;
}

TEST(ReportStream, ThePiecesMakeTheRecordPrintedWhole) {
  for (const std::size_t width : {0u, 1u, 2u, 7u}) {
    SCOPED_TRACE(width);
    const RunResult result = recordOf(width);
    std::string streamed;
    writeReport(result, [&](std::string_view piece) { streamed.append(piece); });
    EXPECT_EQ(streamed, runResultJson(result).dump(2) + "\n");
    EXPECT_EQ(reportText(result), streamed);
  }
}

TEST(ReportStream, NoPieceGrowsWithTheWidth) {
  const RunResult result = recordOf(5000);
  std::size_t largest = 0, total = 0;
  writeReport(result, [&](std::string_view piece) {
    largest = std::max(largest, piece.size());
    total += piece.size();
  });
  EXPECT_GT(total, 5000u * 1000u);
  EXPECT_LT(largest, 8192u) << "a piece holds the head or one element";
}

#ifndef _WIN32
// The largest resident size of the children waited for so far, in bytes.
long long childrenPeakBytes() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// The simulator at width 32767: --report needs no more memory than the
// analysis that --summary gathers as well.
TEST(ReportStream, AWideRunsReportCostsNoMoreMemoryThanItsAnalysis) {
  ScratchDirectory dir;
  constexpr int kWidth = 32767;
  std::string signals;
  for (int i = 0; i < kWidth; ++i) signals += "r" + std::to_string(i) + ",";
  for (int i = 0; i < kWidth; ++i) signals += "fb" + std::to_string(i) + (i + 1 < kWidth ? "," : "\n");
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 2 * kWidth; ++i) signals += i < kWidth ? "0.5," : i + 1 < 2 * kWidth ? "0.25," : "0.25\n";
  }
  const std::string input = dir.write("wide.csv", signals);
  const std::string devNull = "/dev/null";
  ASSERT_EQ(runSimulator({"--input", input, "--output", devNull, "--summary"}).exitStatus, 0);
  const long long summaryPeak = childrenPeakBytes();
  const std::string report = dir.path("run.json").string();
  ASSERT_EQ(runSimulator({"--input", input, "--output", devNull, "--report", report}).exitStatus, 0);
  const long long bothPeak = childrenPeakBytes();  // the larger of the two runs
  EXPECT_LT(bothPeak - summaryPeak, 16LL << 20) << "summary " << summaryPeak << " bytes, report " << bothPeak;
  EXPECT_GT(readFile(report).size(), static_cast<std::size_t>(kWidth) * 1000u);
}
#endif

}  // namespace
}  // namespace korvalin::sim::testing
