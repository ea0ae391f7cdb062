// The integrator's dead zone, by bisection on the exact step.
#include "sim/analysis/dead_zone.h"

#include "sim/analysis/wide_arithmetic.h"
#include "sim/text/q_format.h"

namespace korvalin::sim {

std::optional<std::int64_t> integralIncrementOf(std::int32_t kp, std::int32_t ki, std::int32_t q, std::int64_t e) {
  if (wide::outsideInt32(e)) return std::nullopt;
  const wide::Product up = wide::qProduct(kp, static_cast<std::int32_t>(e), q);
  if (wide::outsideInt32(up.exact)) return std::nullopt;
  return wide::qProduct(ki, up.value, q).exact;
}

namespace {

// The increment leaves {0, -1}, or up leaves the int32 range: beyond the
// zone. Both grow with |e| (each product is monotonic in its term), so the
// test is monotonic along a side and bisection finds where it starts.
bool beyond(std::int32_t kp, std::int32_t ki, std::int32_t q, std::int64_t e) {
  const std::optional<std::int64_t> increment = integralIncrementOf(kp, ki, q, e);
  return !increment || (*increment != 0 && *increment != -1);
}

DeadZoneSide sideOf(std::int32_t kp, std::int32_t ki, std::int32_t q, std::int64_t sign) {
  DeadZoneSide side;
  // The magnitudes of error the int32 range holds on this side.
  const std::int64_t largest = sign > 0 ? wide::kInt32High : -wide::kInt32Low;
  side.restIncrement = integralIncrementOf(kp, ki, q, sign).value_or(0);
  std::int64_t low = 1, high = largest;
  if (!beyond(kp, ki, q, sign * high)) return side;
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (beyond(kp, ki, q, sign * middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  // Where up leaves the int32 range before the increment leaves the zone,
  // no error that the step can hold moves the integral.
  if (!integralIncrementOf(kp, ki, q, sign * low)) return side;
  side.errorRaw = low;
  side.error = qToReal(low, q);
  return side;
}

}  // namespace

std::optional<DeadZone> deadZoneOf(std::int32_t kp, std::int32_t ki, std::int32_t q) {
  if (kp == 0 || ki == 0) return std::nullopt;
  return DeadZone{sideOf(kp, ki, q, 1), sideOf(kp, ki, q, -1)};
}

}  // namespace korvalin::sim
