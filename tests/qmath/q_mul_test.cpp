// qMul: rounding toward minus infinity and wrap-around, fixed and against the 64-bit model.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "qmath/qmath.h"
#include "fixtures/operand_corners.h"
#include "fixtures/q_value.h"
#include "fixtures/reference_model.h"

namespace korvalin::testing {
namespace {

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

struct MultiplyCase {
  std::int32_t a;
  std::int32_t b;
  int q;
  std::int32_t expected;
  const char *why;
};

const MultiplyCase fractionLengthsZeroToThirtyTwo[] = {
    {8388608, 1, 24, 0, "0.5 * 2^-24 rounds down to 0"},
    {8388608, -1, 24, -1, "0.5 * -2^-24 rounds toward minus infinity, to -2^-24"},
    {1073741824, 1073741824, 30, 1073741824, "1.0 * 1.0 at q = 30"},
    {kInt32Min, kInt32Min, 31, kInt32Min, "-1.0 * -1.0 at q = 31 wraps to -1.0"},
    {kInt32Min, kInt32Min, 30, 0, "4.0 at q = 30 wraps to 0"},
    {3, -5, 0, -15, "q = 0 is the low word of the product"},
    {65536, 65536, 0, 0, "2^32 has low word 0"},
    {1073741824, 1073741824, 32, 268435456, "q = 32 is the high word"},
    {-1, 1, 32, -1, "the high word of -1 is -1"},
    {2097152, -8388608, 24, -1048576, "Ksat * (y - v) of the two-element example at q = 24"},
    {4194304, 25165824, 24, 6291456, "Ki * up of the two-element example at q = 24"},
    {1048576, 25165824, 24, 1572864, "Kd * up of the two-element example at q = 24"},
    {16777216, -16777216, 24, -16777216, "1.0 * -1.0 at q = 24"},
    {kInt32Max, kInt32Max, 31, 2147483646, "largest product below 1.0 at q = 31"},
    {kInt32Max, kInt32Min, 31, -2147483647, "the most negative product at q = 31"},
    {-3, 3, 1, -5, "-4.5 rounds down to -5, not to -4"},
    {3, 3, 1, 4, "4.5 rounds down to 4"},
};

TEST(QMul, FractionLengthsZeroToThirtyTwo) {
  for (const MultiplyCase &row : fractionLengthsZeroToThirtyTwo) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ((QValue{qMul(row.a, row.b, row.q), row.q}), (QValue{row.expected, row.q}))
        << "qMul(" << row.a << ", " << row.b << ", " << row.q << ")";
  }
}

// Beyond 0 to 32 the result stays floor(P * 2^-q) modulo 2^32.
const MultiplyCase otherFractionLengths[] = {
    {3, -5, -1, -30, "q = -1 doubles the product"},
    {1, 1, -31, kInt32Min, "q = -31: 2^31 wraps"},
    {kInt32Max, kInt32Max, -31, kInt32Min, "q = -31 keeps only bit 0 of the product, at the top"},
    {kInt32Max, kInt32Max, -32, 0, "q = -32 shifts every bit out"},
    {-1, 1, -1000, 0, "far below"},
    {kInt32Min, kInt32Min, 33, 536870912, "q = 33: 2^62 / 2^33"},
    {-3, 1, 33, -1, "q = 33 still rounds toward minus infinity"},
    {kInt32Min, kInt32Min, 62, 1, "q = 62: 2^62 / 2^62"},
    {kInt32Min, kInt32Max, 62, -1, "q = 62, negative, rounds down"},
    {kInt32Max, kInt32Max, 95, 0, "q = 95: a positive product leaves 0"},
    {-1, 1, 95, -1, "q = 95: a negative product leaves -1"},
    {-1, 1, 96, -1, "q = 96: the sign fill"},
    {kInt32Min, kInt32Min, 96, 0, "q = 96, positive"},
    {-5, 3, 1000, -1, "far above, negative"},
    {5, 3, std::numeric_limits<int>::max(), 0, "largest q: 32 - q must not overflow"},
    {-5, 3, std::numeric_limits<int>::max(), -1, "largest q, negative"},
    {5, 3, std::numeric_limits<int>::min(), 0, "smallest q"},
    {5, 3, -999, 0, "the value of a failed fraction-length query"},
};

TEST(QMul, OtherFractionLengths) {
  for (const MultiplyCase &row : otherFractionLengths) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ((QValue{qMul(row.a, row.b, row.q), row.q}), (QValue{row.expected, row.q}))
        << "qMul(" << row.a << ", " << row.b << ", " << row.q << ")";
  }
}

constexpr int lowestModelQ = -40;
constexpr int highestModelQ = 100;

TEST(QMul, CornerOperandsCrossedAtEveryFractionLengthMatchModel) {
  const std::vector<std::int32_t> corners = cornerOperands();
  for (int q = lowestModelQ; q <= highestModelQ; ++q) {
    for (const std::int32_t a : corners) {
      for (const std::int32_t b : corners) {
        ASSERT_EQ((QValue{qMul(a, b, q), q}), (QValue{modelQMul(a, b, q), q}))
            << "qMul(" << a << ", " << b << ", " << q << ")";
      }
    }
  }
}

TEST(QMul, RandomOperandsMatchModel) {
  std::mt19937_64 random(0xd1b54a32d192ed03u);
  std::uniform_int_distribution<int> fractionLength(lowestModelQ, highestModelQ);
  for (int draw = 0; draw < 4'000'000; ++draw) {
    const std::int32_t a = drawOperand(random);
    const std::int32_t b = drawOperand(random);
    const int q = fractionLength(random);
    ASSERT_EQ((QValue{qMul(a, b, q), q}), (QValue{modelQMul(a, b, q), q}))
        << "qMul(" << a << ", " << b << ", " << q << ")";
  }
}

}  // namespace
}  // namespace korvalin::testing
