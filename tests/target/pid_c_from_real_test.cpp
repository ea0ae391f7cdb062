// korvalin_pid_coefficients_from_real against the block's conversion of a
// dialog value (narrowed to single precision, then toQ) at every fraction
// length 1 to 29: the documented values, the edges of the single range and
// of 2^63 after scaling, special values, and many random doubles over the
// whole exponent range.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "fixtures/q_value.h"
#include "qmath/qmath.h"
#include "target/korvalin_pid.h"

namespace korvalin {
namespace {

using testing::QValue;

std::int32_t blockToQ(double value, int q) { return toQ(narrowToSingle(value), q); }

// Every one of the six parameters of the C conversion, against the block's.
void expectConvertsLikeTheBlock(double value, int q) {
  korvalin_pid_coefficients c{};
  // The value in each position in turn, so that no parameter can be mixed up with another.
  for (int slot = 0; slot < 6; ++slot) {
    double p[6] = {0.125, -0.25, 0.5, -1.0, 0.75, -0.5};
    p[slot] = value;
    ASSERT_EQ(korvalin_pid_coefficients_from_real(&c, p[0], p[1], p[2], p[3], p[4], p[5], q), 0);
    const std::int32_t got[6] = {c.kp, c.ki, c.ksat, c.kd, c.out_low, c.out_high};
    for (int k = 0; k < 6; ++k) {
      ASSERT_EQ((QValue{got[k], q}), (QValue{blockToQ(p[k], q), q}))
          << "parameter " << k << " = " << p[k] << " (value " << value << " in parameter " << slot << ")";
    }
  }
}

TEST(PidCFromReal, GivesTheDocumentedValues) {
  struct Row {
    const char *why;
    double value;
    int q;
    std::int32_t expected;
  };
  const Row rows[] = {
      {"0.1 narrows to single first", 0.1, 29, 53687092},
      {"and so does -0.1", -0.1, 29, -53687092},
      {"0.5 at q = 24", 0.5, 24, 8388608},
      {"truncation toward zero", -0.3, 1, 0},
      {"0.75 at q = 1 truncates to 1", 0.75, 1, 1},
      {"-0.75 at q = 1 truncates to -1", -0.75, 1, -1},
      {"-1.0 at q = 24", -1.0, 24, -16777216},
      {"4.0 at q = 29 wraps to the smallest word", 4.0, 29, INT32_MIN},
      {"6.0 at q = 29 wraps", 6.0, 29, -1073741824},
      {"beyond 2^63 after scaling gives 0", 1e10, 29, 0},
      {"1e300 narrows to an infinity and gives 0", 1e300, 12, 0},
      {"NaN gives 0", std::numeric_limits<double>::quiet_NaN(), 12, 0},
      {"an infinity gives 0", -std::numeric_limits<double>::infinity(), 3, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    korvalin_pid_coefficients c{};
    ASSERT_EQ(korvalin_pid_coefficients_from_real(&c, row.value, 0, 0, 0, 0, 0, row.q), 0);
    EXPECT_EQ((QValue{c.kp, row.q}), (QValue{row.expected, row.q}));
    ASSERT_NO_FATAL_FAILURE(expectConvertsLikeTheBlock(row.value, row.q));
  }
}

// The edges where the conversion decides by range: 2^62 and 2^63 after
// scaling, the single range and the midpoint above FLT_MAX, the smallest
// subnormals, and each of them a step of a double on either side.
TEST(PidCFromReal, MatchesTheBlockAtTheEdgesOfEveryRange) {
  std::vector<double> edges = {0.0, -0.0, DBL_MIN, DBL_TRUE_MIN, FLT_MIN, FLT_TRUE_MIN, 1.0, 0.5,
                               static_cast<double>(FLT_MAX), 0x1p128 - 0x1p103, 0x1p128, 0x1p62, 0x1p63,
                               0x1p31, 0x1p32, DBL_MAX};
  for (int q = 1; q <= 29; ++q) {
    edges.push_back(std::ldexp(1.0, 63 - q));
    edges.push_back(std::ldexp(1.0, 31 - q));
    edges.push_back(std::ldexp(1.0, 32 - q));
    edges.push_back(std::ldexp(1.0, -q));
  }
  for (int q = 1; q <= 29; ++q) {
    for (const double edge : edges) {
      for (const double centre : {edge, -edge}) {
        for (const double value : {std::nextafter(centre, -INFINITY), centre, std::nextafter(centre, INFINITY)}) {
          SCOPED_TRACE(::testing::Message() << "q " << q << ", value " << value);
          ASSERT_NO_FATAL_FAILURE(expectConvertsLikeTheBlock(value, q));
        }
      }
    }
  }
}

// Doubles of every bit pattern, and doubles of every exponent that matters
// (2^-40 to 2^70) with random mantissas.
TEST(PidCFromReal, MatchesTheBlockOnRandomDoubles) {
  std::mt19937_64 random(0x66726f6d5f7265ULL);
  std::uniform_int_distribution<int> exponent(-40, 70);
  for (int q = 1; q <= 29; ++q) {
    for (int trial = 0; trial < 400; ++trial) {
      double value = 0;
      if (trial % 2 == 0) {
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
      } else {
        const double mantissa = std::ldexp(static_cast<double>(random() >> 11), -53);
        value = std::ldexp((random() & 1u) != 0 ? -mantissa : mantissa, exponent(random));
      }
      SCOPED_TRACE(::testing::Message() << "q " << q << ", value " << value);
      ASSERT_NO_FATAL_FAILURE(expectConvertsLikeTheBlock(value, q));
    }
  }
}

TEST(PidCFromReal, RefusesFractionLengthsOutsideOneToTwentyNineAndLeavesTheCoefficients) {
  for (const int q : {INT32_MIN, -999, -1, 0, 30, 31, 32, 1000, INT32_MAX}) {
    korvalin_pid_coefficients c{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(korvalin_pid_coefficients_from_real(&c, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, q), -1) << "q " << q;
    EXPECT_EQ(c.kp, 1);
    EXPECT_EQ(c.ki, 2);
    EXPECT_EQ(c.ksat, 3);
    EXPECT_EQ(c.kd, 4);
    EXPECT_EQ(c.out_low, 5);
    EXPECT_EQ(c.out_high, 6);
  }
}

}  // namespace
}  // namespace korvalin
