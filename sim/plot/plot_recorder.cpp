// The signals to plot, decimated to per-bucket extremes.
#include "sim/plot/plot_recorder.h"

namespace korvalin::sim {

PlotRecorder::PlotRecorder(std::size_t seriesCount)
    : seriesCount_(seriesCount), buckets_(seriesCount * kMaxBuckets) {}

void PlotRecorder::endStep() {
  if (++stepsInBucket_ < bucketSteps_) return;
  stepsInBucket_ = 0;
  if (++used_ == kMaxBuckets) mergePairs();
}

void PlotRecorder::mergePairs() {
  for (std::size_t series = 0; series < seriesCount_; ++series) {
    Bucket *const first = buckets_.data() + series * kMaxBuckets;
    for (std::size_t i = 0; i < kMaxBuckets / 2; ++i) {
      const Bucket &a = first[2 * i];
      const Bucket &b = first[2 * i + 1];
      first[i] = Bucket{b.low.value < a.low.value ? b.low : a.low, b.high.value > a.high.value ? b.high : a.high};
    }
  }
  used_ = kMaxBuckets / 2;
  bucketSteps_ *= 2;
}

std::vector<PlotRecorder::Sample> PlotRecorder::points(std::size_t series) const {
  std::vector<Sample> samples;
  const Bucket *const first = buckets_.data() + series * kMaxBuckets;
  // The bucket being filled counts as well.
  const std::size_t count = used_ + (stepsInBucket_ > 0 ? 1 : 0);
  samples.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    const Bucket &bucket = first[i];
    const bool lowFirst = bucket.low.step <= bucket.high.step;
    samples.push_back(lowFirst ? bucket.low : bucket.high);
    if (bucket.low.step != bucket.high.step) samples.push_back(lowFirst ? bucket.high : bucket.low);
  }
  return samples;
}

}  // namespace korvalin::sim
