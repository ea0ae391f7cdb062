// mulHigh32 and mulLow32: the two words of the exact product, fixed and against the 64-bit model.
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

struct ProductCase {
  std::int32_t a;
  std::int32_t b;
  std::int32_t high;
  std::uint32_t low;
  const char *why;
};

const ProductCase productCases[] = {
    {kInt32Max, kInt32Max, 0x3FFFFFFF, 0x00000001u, "largest positive product; needs the carry"},
    {kInt32Min, kInt32Min, 0x40000000, 0x00000000u, "2^62, the largest product magnitude"},
    {kInt32Min, kInt32Max, -1073741824, 0x80000000u, "most negative product"},
    {-1, 1, -1, 0xFFFFFFFFu, "-1 fills both words"},
    {-1, -1, 0, 0x00000001u, "both upper halves negative; the carry lifts -1 to 0"},
    {65536, 65536, 1, 0x00000000u, "2^32: the product moves entirely into the high word"},
    {-65536, 65536, -1, 0x00000000u, "-2^32"},
    {0xFFFF, 0xFFFF, 0, 0xFFFE0001u, "largest product of two lower halves"},
    {0xFFFF, -1, -1, 0xFFFF0001u, "unsigned lower half times a negative upper half"},
    {kInt32Min, -1, 0, 0x80000000u, "2^31 is positive although its low word reads as INT32_MIN"},
    {kInt32Min, 1, -1, 0x80000000u, "-2^31"},
    {0x1FFFF, 0x1FFFF, 3, 0xFFFC0001u, "carry out of the middle sum"},
    {-0x12345678, 0x0FEDCBA9, -19003905, 0x65C9C2C8u, "mixed signs with a carry"},
    {0, kInt32Min, 0, 0x00000000u, "zero"},
};

TEST(MulWords, FixedProducts) {
  for (const ProductCase &row : productCases) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(Word{static_cast<std::uint32_t>(mulHigh32(row.a, row.b))},
              Word{static_cast<std::uint32_t>(row.high)})
        << "mulHigh32(" << row.a << ", " << row.b << ")";
    EXPECT_EQ(Word{mulLow32(static_cast<std::uint32_t>(row.a), static_cast<std::uint32_t>(row.b))},
              Word{row.low})
        << "mulLow32(" << row.a << ", " << row.b << ")";
  }
}

// Both words against the model; the message is built only on a mismatch.
::testing::AssertionResult productMatchesModel(std::int32_t a, std::int32_t b) {
  const auto ua = static_cast<std::uint32_t>(a);
  const auto ub = static_cast<std::uint32_t>(b);
  const auto high = static_cast<std::uint32_t>(mulHigh32(a, b));
  const auto expectedHigh = static_cast<std::uint32_t>(modelMulHigh(a, b));
  const std::uint32_t low = mulLow32(ua, ub);
  const std::uint32_t expectedLow = modelMulLow(ua, ub);
  if (high == expectedHigh && low == expectedLow) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "a = " << a << ", b = " << b << ": mulHigh32 " << ::testing::PrintToString(Word{high})
         << " (model " << ::testing::PrintToString(Word{expectedHigh}) << "), mulLow32 "
         << ::testing::PrintToString(Word{low}) << " (model "
         << ::testing::PrintToString(Word{expectedLow}) << ")";
}

TEST(MulWords, CornerOperandsCrossedMatchModel) {
  const std::vector<std::int32_t> corners = cornerOperands();
  for (const std::int32_t a : corners) {
    for (const std::int32_t b : corners) {
      ASSERT_TRUE(productMatchesModel(a, b));
    }
  }
}

TEST(MulWords, RandomOperandsMatchModel) {
  std::mt19937_64 random(0x9e3779b97f4a7c15u);
  for (int draw = 0; draw < 4'000'000; ++draw) {
    const std::int32_t a = drawOperand(random);
    const std::int32_t b = drawOperand(random);
    ASSERT_TRUE(productMatchesModel(a, b));
  }
}

}  // namespace
}  // namespace korvalin::testing
