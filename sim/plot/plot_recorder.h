// The signals to plot, kept small however long the run: every series is cut
// into at most kMaxBuckets buckets of equal length, and each bucket keeps its
// lowest and its highest sample, so a spike of one step still shows.
#pragma once

#include <cstdint>
#include <vector>

namespace korvalin::sim {

class PlotRecorder {
 public:
  // When the buckets fill up, neighbours merge in pairs and buckets double
  // in length; between kMaxBuckets / 2 and kMaxBuckets are in use, giving at
  // most 2 * kMaxBuckets points per line.
  static constexpr std::size_t kMaxBuckets = 2048;

  struct Sample {
    std::int64_t step;
    std::int32_t value;
    double at;  // where the step lies on the plot's axis: its time, or the step
  };
  struct Bucket {
    Sample low;
    Sample high;
  };

  // Storage for every series is taken here, none during the run.
  explicit PlotRecorder(std::size_t seriesCount);

  // One step: add() each series' value once, between beginStep and endStep.
  void beginStep(std::int64_t step, double at) {
    step_ = step;
    at_ = at;
  }
  void beginStep(std::int64_t step) { beginStep(step, static_cast<double>(step)); }
  void add(std::size_t series, std::int32_t value) {
    Bucket &bucket = buckets_[series * kMaxBuckets + used_];
    const Sample sample{step_, value, at_};
    if (stepsInBucket_ == 0) {
      bucket = Bucket{sample, sample};
      return;
    }
    // Strict comparisons keep the first of equal extremes.
    if (value < bucket.low.value) bucket.low = sample;
    if (value > bucket.high.value) bucket.high = sample;
  }
  void endStep();

  std::size_t seriesCount() const { return seriesCount_; }
  // The series' samples in step order: each bucket's extremes, once each.
  std::vector<Sample> points(std::size_t series) const;
  // Whether any step was recorded, and the last step.
  bool empty() const { return used_ == 0 && stepsInBucket_ == 0; }
  std::int64_t lastStep() const { return step_; }

 private:
  void mergePairs();

  std::size_t seriesCount_;
  std::vector<Bucket> buckets_;  // series-major, kMaxBuckets each
  std::size_t used_ = 0;         // complete buckets
  std::int64_t bucketSteps_ = 1;
  std::int64_t stepsInBucket_ = 0;
  std::int64_t step_ = 0;
  double at_ = 0.0;
};

}  // namespace korvalin::sim
