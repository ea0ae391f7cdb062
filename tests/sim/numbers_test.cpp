// Numbers as the simulator reads them, and real values to Q values: round
// to nearest with ties away from zero, the int32 range as the limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "sim/text/number_text.h"
#include "sim/text/q_format.h"

namespace korvalin::sim {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(ParseFiniteReal, AcceptsDecimalNumbersOnly) {
  struct Case {
    const char *text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1", 1.0},           {"-0.25", -0.25},  {"+1.5", 1.5},      {"1e3", 1000.0},    {".5", 0.5},
      {"1e-400", 0.0},      // underflow reads as zero, not as a fault
      {"-1e-400", -0.0},    {"1e400", {}},     {"inf", {}},        {"-infinity", {}}, {"nan", {}},
      {"", {}},             {"+", {}},         {"+-1", {}},        {"++1", {}},       {" 1", {}},
      {"1 ", {}},           {"1.5x", {}},      {"0x10", {}},       {"1,5", {}},       {"-", {}},
  };
  for (const Case &c : cases) {
    const std::optional<double> parsed = parseFiniteReal(c.text);
    ASSERT_EQ(parsed.has_value(), c.value.has_value()) << "'" << c.text << "'";
    if (parsed) {
      EXPECT_EQ(*parsed, *c.value) << c.text;
      EXPECT_EQ(std::signbit(*parsed), std::signbit(*c.value)) << c.text;
    }
  }
}

TEST(ParseInt32, TakesTheWholeRangeAndNothingBeyond) {
  EXPECT_EQ(parseInt32("2147483647"), kMax);
  EXPECT_EQ(parseInt32("-2147483648"), kMin);
  EXPECT_EQ(parseInt32("+5"), 5);
  for (const char *bad : {"2147483648", "-2147483649", "5.0", "1e3", "", "+", "0x1", " 7", "7 "}) {
    EXPECT_FALSE(parseInt32(bad).has_value()) << bad;
  }
  EXPECT_EQ(parseInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_FALSE(parseInt64("9223372036854775808").has_value());
}

// q = 1 makes every rounding step visible: the Q values are multiples of 0.5.
TEST(RealToQ, RoundsToNearestWithTiesAwayFromZero) {
  struct Case {
    double x;
    std::int32_t q;
    std::optional<std::int32_t> v;
  };
  const double lsb24 = std::ldexp(1.0, -24);
  const Case cases[] = {
      {0.25, 1, 1},    // a tie, 0.5 LSB: away from zero
      {-0.25, 1, -1},  // the same below zero
      {0.75, 1, 2},    // 1.5 LSB: a tie, 2 under either tie rule
      {1.25, 1, 3},    // 2.5 LSB: away from zero (3), where ties to even would give 2
      {-1.25, 1, -3},
      {0.2499999, 1, 0},
      {-0.2499999, 1, 0},
      {0.24999999999999997, 1, 0},   // the largest double below a tie: floor(x + 0.5) would give 1
      {-0.24999999999999997, 1, 0},
      {0.74999999999999989, 1, 1},   // the same below 1.5 LSB
      {2147483647.4999998 / 2, 1, kMax},  // just below a tie at the top of the range
      {0.5 * lsb24, 24, 1},
      {0.4999 * lsb24, 24, 0},
      {-0.5 * lsb24, 24, -1},
      {0.1, 29, 53687091},  // the double 0.1, nearest: 53687091.2 -> 53687091
      {1.0, 24, 16777216},
      {-128.0, 24, kMin},
      {std::ldexp(static_cast<double>(kMax), -24), 24, kMax},
      {std::ldexp(static_cast<double>(kMax) + 0.49, -24), 24, kMax},
      {128.0, 24, {}},                                             // 2^31: one beyond
      {std::ldexp(static_cast<double>(kMax) + 0.5, -24), 24, {}},  // rounds up to 2^31
      {std::ldexp(static_cast<double>(kMin) - 0.5, -24), 24, {}},  // rounds away, below -2^31
      {std::ldexp(static_cast<double>(kMin) - 0.49, -24), 24, kMin},
      {1e300, 24, {}},
      {-1e300, 1, {}},
  };
  for (const Case &c : cases) {
    const std::optional<std::int32_t> v = realToQ(c.x, c.q);
    ASSERT_EQ(v.has_value(), c.v.has_value()) << c.x << " at q " << c.q;
    if (v) {
      EXPECT_EQ(*v, *c.v) << c.x << " at q " << c.q << ": got 0x" << std::hex << static_cast<std::uint32_t>(*v);
    }
  }
}

TEST(RealToQSaturating, HoldsTheEndsOfTheRange) {
  EXPECT_EQ(realToQSaturating(0.25, 1), 1);
  EXPECT_EQ(realToQSaturating(-1.25, 1), -3);
  EXPECT_EQ(realToQSaturating(128.0, 24), kMax);
  EXPECT_EQ(realToQSaturating(-128.5, 24), kMin);
  EXPECT_EQ(realToQSaturating(INFINITY, 24), kMax);
  EXPECT_EQ(realToQSaturating(-INFINITY, 24), kMin);
  EXPECT_EQ(realToQSaturating(NAN, 24), 0);
  EXPECT_EQ(realToQSaturating(0.24999999999999997, 1), 0);
  EXPECT_EQ(realToQSaturating(1e300, 29), kMax);
}

TEST(QToReal, IsExactAndReadsBack) {
  for (const std::int32_t v : {kMin, kMin + 1, -1, 0, 1, 0x12345678, kMax - 1, kMax}) {
    for (const std::int32_t q : {1, 13, 24, 29, 30}) {
      const double x = qToReal(v, q);
      EXPECT_EQ(std::ldexp(x, q), static_cast<double>(v)) << v << " q " << q;
      EXPECT_EQ(realToQ(x, q), v) << v << " q " << q;
    }
  }
  EXPECT_EQ(lowestReal(24), -128.0);
  EXPECT_EQ(highestReal(24), 128.0 - std::ldexp(1.0, -24));
}

// qToReal forms 2^-q from its exponent bits where that is a normal double,
// and leaves the rest to ldexp: both ways give ldexp's double, bit for bit,
// at every q, through the subnormal results and the overflows at both ends.
TEST(QToReal, IsLdexpBitForBitAtEveryFractionLength) {
  const std::int64_t wide[] = {std::int64_t{1} << 62, -(std::int64_t{1} << 53) - 1, 3};
  for (std::int32_t q = -1100; q <= 1100; ++q) {
    for (const std::int32_t v : {kMin, kMin + 1, -3, -1, 0, 1, 3, 0x12345678, kMax}) {
      const double expected = std::ldexp(static_cast<double>(v), -q);
      const double actual = qToReal(v, q);
      ASSERT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0) << v << " q " << q;
    }
    for (const std::int64_t v : wide) {
      const double expected = std::ldexp(static_cast<double>(v), -q);
      const double actual = qToReal(v, q);
      ASSERT_EQ(std::memcmp(&expected, &actual, sizeof expected), 0) << v << " q " << q;
    }
  }
}

}  // namespace
}  // namespace korvalin::sim
