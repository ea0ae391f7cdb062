// The closed loop: the reference and the process around the block.
#include "sim/run/closed_loop.h"

#include <cmath>
#include <optional>
#include <string>

#include "sim/text/number_text.h"
#include "sim/text/q_format.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

// Words the refusal shared by the constant reference, the step changes and the profile, so that
// all three name the limits of the reference port's format alike.
std::string rangeOf(std::int32_t q) {
  return "the range of Q" + std::to_string(q) + ", " + shortestText(lowestReal(q)) + " to " + shortestText(highestReal(q));
}

// Refuses a value outside the format instead of clamping it, so the run never follows another
// reference than the one asked for. The option's name only serves the message.
std::int32_t referenceInQ(const char *option, double value, std::int32_t q) {
  const std::optional<std::int32_t> converted = realToQ(value, q);
  if (!converted) throw UsageError(std::string(option) + ": " + shortestText(value) + " lies outside " + rangeOf(q));
  return *converted;
}

// The profile's rows the run reads, in Q format.
std::vector<std::int32_t> profileInQ(const SimOptions &options, std::size_t width, std::int32_t q) {
  const ProfileTable &table = *options.referenceProfile;
  // A table with a single column for all elements fits any width; only one with a column per
  // element has to match it.
  if (table.perElement && table.columns != width) {
    throw UsageError("--reference-file: " + quotedFileName(options.referenceFile) + " has the columns r0..r" +
                     std::to_string(table.columns - 1) + " for " + std::to_string(table.columns) +
                     " elements, but the run has " + std::to_string(width));
  }
  std::vector<std::int32_t> values;
  values.reserve(static_cast<std::size_t>(options.steps) * table.columns);
  // Only the rows of the run's steps are converted, so a value out of range in a later row does
  // not refuse a shorter run. The table must hold at least options.steps rows, which the reading
  // of the options has checked.
  for (std::int64_t k = 0; k < options.steps; ++k) {
    for (std::size_t column = 0; column < table.columns; ++column) {
      const double value = table.rows[static_cast<std::size_t>(k)][column];
      const std::optional<std::int32_t> converted = realToQ(value, q);
      if (!converted) {
        throw UsageError("--reference-file: " + quotedFileName(options.referenceFile) + ", row " + std::to_string(k + 1) +
                         " after the header (step " + std::to_string(k) + "): " + shortestText(value) +
                         " lies outside " + rangeOf(q));
      }
      values.push_back(*converted);
    }
  }
  return values;
}

}  // namespace

// The three forms of reference are tried in the order profile, step changes, constant, and only
// the one used is converted. A constant left at its default beside a profile is therefore not
// checked against the port's range.
ClosedLoop::ClosedLoop(const SimOptions &options, std::size_t width, std::int32_t referenceQ,
                       std::int32_t feedbackQ, std::int32_t outputQ)
    : process_(processOf(options), width),
      width_(width),
      feedbackScale_(std::ldexp(1.0, feedbackQ)),
      outputScale_(std::ldexp(1.0, -outputQ)) {
  checkDisturbanceTables(options.disturbances, options.steps, width);
  if (options.referenceProfile) {
    profile_ = profileInQ(options, width, referenceQ);
    profileColumns_ = options.referenceProfile->columns;
  } else if (!options.stepChanges.empty()) {
    initial_ = referenceInQ("--step", options.stepChanges.front().before, referenceQ);
    // Only the first change's starting value is converted: stepChangesOf has made each later
    // change start from the value the one before ends at. With 0:1@10 and 1:-1@60, initial_ holds
    // 0 and changes_ holds 1 from step 10 and -1 from step 60.
    for (const StepChange &change : options.stepChanges) {
      changes_.push_back(QChange{change.at, referenceInQ("--step", change.after, referenceQ)});
    }
  } else {
    initial_ = referenceInQ("--reference", options.reference, referenceQ);
  }
}

// next_ only moves forward, so k must not go back between calls. A change at step 0 is taken in
// the first call, and its starting value is then never seen.
void ClosedLoop::inputs(std::int64_t k, std::span<std::int32_t> r, std::span<std::int32_t> fb) {
  while (next_ < changes_.size() && changes_[next_].at <= k) current_ = changes_[next_++].value;
  const std::int32_t reference = next_ == 0 ? initial_ : current_;
  // The profile is stored flat, row after row: with 3 columns, step 2 starts at index 6.
  const std::int32_t *row = profile_.empty() ? nullptr : profile_.data() + static_cast<std::size_t>(k) * profileColumns_;
  for (std::size_t i = 0; i < width_; ++i) {
    r[i] = row == nullptr ? reference : row[profileColumns_ == 1 ? 0 : i];
    // Multiplying by 2^q gives the stored integer's scale: at Q24 a measurement of 0.5 becomes
    // 8388608.
    fb[i] = roundSaturating(process_.measurement(k, i) * feedbackScale_);
  }
}

// Called after inputs() of the same step, since the output given here decides the measurement that
// the next step reads.
void ClosedLoop::advance(std::int64_t k, std::span<const std::int32_t> y) {
  // Products with powers of two: exact, and cheaper than ldexp at every step.
  for (std::size_t i = 0; i < width_; ++i) process_.advance(k, i, static_cast<double>(y[i]) * outputScale_);
}

}  // namespace korvalin::sim
