// narrowToSingle: rounding to nearest, ties to even, and the overflow edge.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "qmath/qmath.h"
#include "fixtures/q_value.h"

namespace korvalin::testing {
namespace {

constexpr double overflowMidpoint = 0x1p128 - 0x1p103;  // halfway from FLT_MAX to 2^128
constexpr float singleMax = std::numeric_limits<float>::max();
constexpr float singleInfinity = std::numeric_limits<float>::infinity();

static_assert(narrowToSingle(1e300) == singleInfinity, "usable in constant expressions");

struct NarrowingCase {
  double value;
  float expected;
  const char *why;
};

const NarrowingCase narrowingCases[] = {
    {static_cast<double>(singleMax), singleMax, "FLT_MAX is exact"},
    {std::nextafter(static_cast<double>(singleMax), 0x1p129), singleMax,
     "just above FLT_MAX rounds back down"},
    {overflowMidpoint, singleInfinity, "the midpoint ties to even, away from FLT_MAX's odd mantissa"},
    {std::nextafter(overflowMidpoint, 0.0), singleMax, "just below the midpoint rounds down"},
    {-overflowMidpoint, -singleInfinity, "the midpoint, negative"},
    {std::nextafter(-overflowMidpoint, 0.0), -singleMax, "just above the negative midpoint"},
    {0x1p128, singleInfinity, "2^128"},
    {1e300, singleInfinity, "far beyond the single range"},
    {-1e300, -singleInfinity, "the same, negative"},
    {std::numeric_limits<double>::max(), singleInfinity, "the largest double"},
    {std::numeric_limits<double>::infinity(), singleInfinity, "an infinity stays one"},
    {-std::numeric_limits<double>::infinity(), -singleInfinity, "negative infinity"},
    {0.1, 0x1.99999ap-4f, "0.1 rounds up to 13421773 * 2^-27"},
    {0.999999999, 1.0f, "rounds up to 1.0"},
    {1.0 + 0x1p-24, 1.0f, "a tie between 1 and its neighbour goes to the even 1"},
    {1.0 + 3 * 0x1p-24, 1.0f + 0x1p-22f, "a tie goes up when the upper neighbour is even"},
    {0x1p-150, 0.0f, "half the smallest subnormal ties down to 0"},
    {3 * 0x1p-150, 0x1p-148f, "a subnormal tie goes to the even neighbour"},
    {-0.0, -0.0f, "negative zero keeps its sign"},
};

TEST(NarrowToSingle, RoundsToNearestEven) {
  for (const NarrowingCase &row : narrowingCases) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(Word{std::bit_cast<std::uint32_t>(narrowToSingle(row.value))},
              Word{std::bit_cast<std::uint32_t>(row.expected)})
        << "narrowToSingle(" << row.value << ")";
  }
}

TEST(NarrowToSingle, NotANumberStaysNotANumber) {
  EXPECT_TRUE(std::isnan(narrowToSingle(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(narrowToSingle(-std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(narrowToSingle(std::numeric_limits<double>::signaling_NaN())));
}

}  // namespace
}  // namespace korvalin::testing
