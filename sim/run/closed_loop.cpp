// The closed loop: the reference and the plants around the block.
#include "sim/run/closed_loop.h"

#include <cmath>
#include <optional>
#include <string>

#include "sim/text/number_text.h"
#include "sim/text/q_format.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

std::int32_t referenceInQ(const char *option, double value, std::int32_t q) {
  const std::optional<std::int32_t> converted = realToQ(value, q);
  if (!converted) {
    throw UsageError(std::string(option) + ": " + shortestText(value) + " lies outside the range of Q" +
                     std::to_string(q) + ", " + shortestText(lowestReal(q)) + " to " + shortestText(highestReal(q)));
  }
  return *converted;
}

}  // namespace

ClosedLoop::ClosedLoop(const SimOptions &options, std::size_t width, std::int32_t referenceQ,
                       std::int32_t feedbackQ, std::int32_t outputQ)
    : plants_(discretise(options.plant), width),
      width_(width),
      before_(0),
      after_(0),
      switchAt_(0),
      feedbackScale_(std::ldexp(1.0, feedbackQ)),
      outputScale_(qToReal(1, outputQ)) {
  if (options.step) {
    before_ = referenceInQ("--step", options.step->before, referenceQ);
    after_ = referenceInQ("--step", options.step->after, referenceQ);
    switchAt_ = options.step->at;
  } else {
    after_ = referenceInQ("--reference", options.reference, referenceQ);
  }
}

void ClosedLoop::inputs(std::int64_t k, std::span<std::int32_t> r, std::span<std::int32_t> fb) const {
  const std::int32_t reference = k < switchAt_ ? before_ : after_;
  for (std::size_t i = 0; i < width_; ++i) {
    r[i] = reference;
    fb[i] = roundSaturating(plants_.output(i) * feedbackScale_);
  }
}

void ClosedLoop::advance(std::span<const std::int32_t> y) {
  // Products with powers of two: exact, and cheaper than ldexp at every step.
  for (std::size_t i = 0; i < width_; ++i) plants_.advance(i, static_cast<double>(y[i]) * outputScale_);
}

}  // namespace korvalin::sim
