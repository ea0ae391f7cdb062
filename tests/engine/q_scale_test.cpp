// The hosts' conversion between real values and stored integers, element by
// element and by whole rows in the vector units, against an independent
// model: half-away rounding of the value scaled by ldexp.
#include "engine/q_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "engine/session_values.h"

namespace korvalin::engine {
namespace {

// Half away from zero by the fraction, which is exact; std::round is not
// trusted here, since the 64-bit Windows C runtime rounds the largest double
// below a half to 1.
double roundedHalfAway(double x) {
  const double whole = std::trunc(x);
  const double fraction = x - whole;
  if (fraction >= 0.5) return whole + 1.0;
  if (fraction <= -0.5) return whole - 1.0;
  return whole;
}

std::optional<std::int32_t> modelStored(double value, std::int32_t q) {
  const double rounded = roundedHalfAway(std::ldexp(value, q));
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

// Each value next to an edge of the rounding or of the range, at Q0 so that
// the value is the scaled one, and at Q24.
struct Edge {
  double scaled;
  const char *why;
};
const Edge kEdges[] = {
    {0.5, "a half rounds away from zero"},
    {-0.5, "a negative half rounds away from zero"},
    {0.49999999999999994, "the largest double below a half rounds to 0"},
    {-0.49999999999999994, "and its negative"},
    {2.5, "not to even"},
    {-2.5, "not to even, negative"},
    {1.4999999999999998, "just below a half above 1"},
    {2147483647.0, "the largest stored integer"},
    {2147483647.4999998, "rounds down to the largest"},
    {2147483647.5, "rounds up past the largest"},
    {-2147483648.0, "the smallest stored integer"},
    {-2147483648.4999995, "rounds up to the smallest"},
    {-2147483648.5, "rounds down past the smallest"},
    {-2147483649.0, "below the range"},
    {4294967296.0, "far above the range"},
    {1e300, "no int32 near it"},
    {-0.0, "negative zero is 0"},
    {std::numeric_limits<double>::infinity(), "infinity"},
    {-std::numeric_limits<double>::infinity(), "negative infinity"},
    {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    {std::numeric_limits<double>::denorm_min(), "the smallest subnormal"},
};

TEST(QScale, EachEdgeConvertsAsTheModelElementByElementAndInRows) {
  for (const std::int32_t q : {0, 24, -3, 1023, -1074}) {
    const QScale scale(q);
    std::vector<double> row;
    for (const Edge &edge : kEdges) {
      const double value = std::ldexp(edge.scaled, -q);
      const std::optional<std::int32_t> expected = modelStored(value, q);
      EXPECT_EQ(scale.stored(value), expected) << edge.why << " at Q" << q;
      EXPECT_EQ(storedIntegerOf(value, q), expected) << edge.why << " at Q" << q;
      // Alone in a row of ordinary values, at every place of a vector.
      for (std::size_t at = 0; at < 9; ++at) {
        std::vector<double> values(9, 0.0);
        values[at] = value;
        std::vector<std::int32_t> out(values.size(), 7);
        EXPECT_EQ(scale.storeRow(values.data(), out.data(), values.size()), expected.has_value())
            << edge.why << " at Q" << q << ", element " << at;
        EXPECT_EQ(out[at], expected.value_or(0)) << edge.why << " at Q" << q << ", element " << at;
      }
    }
  }
}

TEST(QScale, RandomRowsOfEveryLengthConvertAsTheModelBothWays) {
  std::mt19937_64 random(20261219);
  std::uniform_int_distribution<std::int32_t> fractionLength(-40, 60);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-4, 34);
  std::uniform_int_distribution<std::int64_t> integer(-2147483648LL, 2147483647LL);
  for (int trial = 0; trial < 2000; ++trial) {
    const std::int32_t q = fractionLength(random);
    const QScale scale(q);
    const std::size_t count = static_cast<std::size_t>(trial % 23);
    std::vector<double> values(count);
    std::vector<std::int32_t> stored(count);
    bool allStored = true;
    for (std::size_t j = 0; j < count; ++j) {
      // Halves and values beside them as often as any other value.
      const double scaled = trial % 3 == 0 ? std::ldexp(std::round(std::ldexp(mantissa(random), 20)) + 0.5, exponent(random) - 20)
                                           : std::ldexp(mantissa(random), exponent(random));
      values[j] = std::ldexp(trial % 5 == 0 ? std::nextafter(scaled, 0.0) : scaled, -q);
      allStored &= modelStored(values[j], q).has_value();
      stored[j] = static_cast<std::int32_t>(integer(random));
    }
    std::vector<std::int32_t> out(count);
    ASSERT_EQ(scale.storeRow(values.data(), out.data(), count), allStored) << "Q" << q;
    std::vector<double> real(count);
    scale.realRow(stored.data(), real.data(), count);
    for (std::size_t j = 0; j < count; ++j) {
      ASSERT_EQ(out[j], modelStored(values[j], q).value_or(0)) << values[j] << " at Q" << q;
      ASSERT_EQ(scale.stored(values[j]), modelStored(values[j], q)) << values[j] << " at Q" << q;
      ASSERT_EQ(real[j], std::ldexp(static_cast<double>(stored[j]), -q)) << stored[j] << " at Q" << q;
      ASSERT_EQ(scale.real(stored[j]), real[j]);
    }
  }
}

}  // namespace
}  // namespace korvalin::engine
