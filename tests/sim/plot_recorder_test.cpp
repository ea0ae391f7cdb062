// The plot's decimation: bounded points, in step order, extremes kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "sim/plot/plot_recorder.h"

namespace korvalin::sim {
namespace {

// Each step is bracketed by beginStep and endStep, with one add per channel between them. A
// hundred steps are few enough that nothing is merged, so every sample must come back as its own
// point, and the two channels must not mix.
TEST(PlotRecorder, ShortRunsKeepEverySample) {
  PlotRecorder recorder(2);
  for (std::int64_t k = 0; k < 100; ++k) {
    recorder.beginStep(k);
    recorder.add(0, static_cast<std::int32_t>(k * 3));
    recorder.add(1, static_cast<std::int32_t>(-k));
    recorder.endStep();
  }
  const auto points = recorder.points(0);
  ASSERT_EQ(points.size(), 100u);
  for (std::int64_t k = 0; k < 100; ++k) {
    EXPECT_EQ(points[static_cast<std::size_t>(k)].step, k);
    EXPECT_EQ(points[static_cast<std::size_t>(k)].value, k * 3);
  }
  EXPECT_EQ(recorder.points(1).back().value, -99);
  EXPECT_EQ(recorder.lastStep(), 99);
}

// Lengths around the merges (2048, 4096 steps) and far beyond them.
TEST(PlotRecorder, LongRunsStayBoundedAndKeepOneStepSpikes) {
  for (const std::int64_t steps : {2047, 2048, 2049, 4097, 1000000}) {
    PlotRecorder recorder(1);
    // The two spikes fall on different steps inside the run: for 2048 steps they are at 682 and
    // 1365.
    const std::int64_t spikeUp = steps / 3;
    const std::int64_t spikeDown = steps / 3 * 2 + 1;
    for (std::int64_t k = 0; k < steps; ++k) {
      recorder.beginStep(k);
      // The background stays within 0 to 6, so a spike is the extreme of whatever bucket it lands
      // in, however often buckets are merged.
      const std::int32_t value = k == spikeUp ? 1000000 : k == spikeDown ? -1000000 : static_cast<std::int32_t>(k % 7);
      recorder.add(0, value);
      recorder.endStep();
    }
    const auto points = recorder.points(0);
    EXPECT_LE(points.size(), 2 * PlotRecorder::kMaxBuckets) << steps;
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.step < b.step; }))
        << steps;
    // Step and value must match together; a spike kept with its height but moved to another step
    // does not count.
    const auto has = [&](std::int64_t step, std::int32_t value) {
      return std::any_of(points.begin(), points.end(), [&](const auto &p) { return p.step == step && p.value == value; });
    };
    EXPECT_TRUE(has(spikeUp, 1000000)) << steps;
    EXPECT_TRUE(has(spikeDown, -1000000)) << steps;
    // The background's low of 0 comes back every seven steps, yet the point kept first must be the
    // one at step 0.
    EXPECT_EQ(points.front().step, 0) << steps;
    EXPECT_EQ(recorder.lastStep(), steps - 1);
  }
}

}  // namespace
}  // namespace korvalin::sim
