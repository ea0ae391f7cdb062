// toQ: fixed cases at every kind of boundary, then a sweep against the bit-field model.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "qmath/qmath.h"
#include "fixtures/q_value.h"
#include "fixtures/reference_model.h"

namespace korvalin::testing {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// A dialog parameter as the controller converts it: a double, narrowed first.
struct ConversionCase {
  double parameter;
  int q;
  std::int32_t expected;
  const char *why;
};

const ConversionCase fractionLengthsOneToThirty[] = {
    {0.1, 29, 53687092, "the single 0.1 scales to exactly 53687092; the double would give 53687091"},
    {-0.1, 29, -53687092, "the same, negative"},
    {0.999999999, 30, 1073741824, "narrows to 1.0; the double would give 1073741822"},
    {-0.3, 1, 0, "-0.6 truncates toward zero, not to -1"},
    {0.75, 1, 1, "1.5 truncates to 1"},
    {-0.75, 1, -1, "-1.5 truncates to -1, not -2"},
    {0.5, 1, 1, "exactly 1"},
    {-0.5, 1, -1, "exactly -1"},
    {0.0, 30, 0, "zero"},
    {-0.0, 30, 0, "negative zero"},
    {1.0, 30, 1073741824, "largest power of two below the wrap"},
    {1.99999988079071044921875, 30, 2147483520, "largest single below 2.0: just below the wrap"},
    {2.0, 30, kInt32Min, "2^31 wraps to -2^31"},
    {-2.0, 30, kInt32Min, "-2^31 fits exactly"},
    {3.0, 30, -1073741824, "3 * 2^30 wraps"},
    {-1.0, 24, -16777216, "-1.0 at the fraction length of the typical run"},
    {0.5, 24, 8388608, "Kp of the two-element example at q = 24"},
    {0.0625, 24, 1048576, "Kd of the two-element example at q = 24"},
    {1.0, 1, 2, "smallest table entry"},
    {8589934592.0, 30, 0, "2^33 * 2^30 = 2^63: the -2^63 rule, low word 0"},
    {-8589934592.0, 30, 0, "-2^63 exactly: low word 0 either way"},
    {1e10, 30, 0, "1e10 * 2^30 exceeds 2^63"},
    {-1e10, 30, 0, "the same, negative"},
    {infinity, 24, 0, "an infinity stands for -2^63"},
    {-infinity, 24, 0, "negative infinity likewise"},
    {notANumber, 24, 0, "NaN stands for -2^63"},
    {1e300, 24, 0, "beyond the single range: narrows to an infinity"},
    {-1e300, 24, 0, "the same, negative"},
};

TEST(ToQ, FractionLengthsOneToThirty) {
  for (const ConversionCase &row : fractionLengthsOneToThirty) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ((QValue{toQ(narrowToSingle(row.parameter), row.q), row.q}),
              (QValue{row.expected, row.q}))
        << "toQ(" << row.parameter << ", " << row.q << ")";
  }
}

// Fraction lengths without a table entry follow the same rule.
const ConversionCase otherFractionLengths[] = {
    {2.75, 0, 2, "q = 0 truncates the value itself"},
    {-2.75, 0, -2, "toward zero, not toward minus infinity"},
    {0.5, 31, 1073741824, "q = 31 still fits below 1.0"},
    {1.0, 31, kInt32Min, "q = 31: 1.0 wraps to -2^31"},
    {-1.0, 31, kInt32Min, "q = 31: -1.0 fits exactly"},
    {5.0, -1, 2, "q = -1: 2.5 truncates to 2"},
    {-5.0, -1, -2, "q = -1, negative"},
    {0x1p127, -127, 1, "largest power of two down to 1"},
    {0x1p127, -128, 0, "0.5 truncates to 0"},
    {3.4028234663852886e38, -160, 0, "FLT_MAX at the lowest computed q"},
    {0x1p-149, 170, 2097152, "the smallest subnormal single scaled up"},
    {0x1p-149, 180, kInt32Min, "subnormal scaled to 2^31 wraps"},
    {-0x1p-149, 180, kInt32Min, "the same, negative"},
    {0x1p-149, 181, 0, "2^32: low word 0"},
    {0x1p-149, 212, 0, "2^63: the -2^63 rule"},
    {0x1p-149, 300, 0, "the highest computed q"},
    {1.0, 301, 0, "beyond q = 300 every nonzero single exceeds 2^63"},
    {0.0, 301, 0, "zero stays 0"},
    {3.4028234663852886e38, -161, 0, "below q = -160 every single scales below 1"},
    {1.0, -999, 0, "the value of a failed fraction-length query"},
    {1.0, std::numeric_limits<int>::max(), 0, "largest q: no overflow in the range test"},
    {1.0, std::numeric_limits<int>::min(), 0, "smallest q"},
    {infinity, 0, 0, "an infinity at q = 0"},
    {notANumber, -999, 0, "NaN at q = -999"},
};

TEST(ToQ, OtherFractionLengths) {
  for (const ConversionCase &row : otherFractionLengths) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ((QValue{toQ(narrowToSingle(row.parameter), row.q), row.q}),
              (QValue{row.expected, row.q}))
        << "toQ(" << row.parameter << ", " << row.q << ")";
  }
}

// Singles at the edges of the format: zeros, subnormals, the largest finite,
// infinities, NaNs, and powers of two with their neighbours on both sides.
std::vector<float> cornerSingles() {
  std::vector<float> singles = {0.0f,
                                std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::min(),
                                std::nextafter(std::numeric_limits<float>::min(), 0.0f),
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(),
                                std::bit_cast<float>(0x7F800001u),
                                0.1f,
                                0.3f,
                                0.6f};
  for (int exponent = -149; exponent <= 127; ++exponent) {
    const float power = std::ldexp(1.0f, exponent);
    singles.push_back(power);
    singles.push_back(std::nextafter(power, 0.0f));
    singles.push_back(std::nextafter(power, std::numeric_limits<float>::infinity()));
    singles.push_back(power * 1.5f);
  }
  const std::size_t positives = singles.size();
  for (std::size_t i = 0; i < positives; ++i) {
    singles.push_back(-singles[i]);
  }
  return singles;
}

TEST(ToQ, CornerSinglesAtEveryFractionLengthMatchModel) {
  const std::vector<float> singles = cornerSingles();
  for (int q = -200; q <= 350; ++q) {
    for (const float x : singles) {
      ASSERT_EQ((QValue{toQ(x, q), q}), (QValue{modelToQ(x, q), q}))
          << "x bits 0x" << std::hex << std::bit_cast<std::uint32_t>(x) << std::dec << " = " << x;
    }
  }
}

// Random bit patterns cover every exponent, subnormals, infinities and NaNs
// evenly; half the draws instead pick the exponent so that x * 2^q lands
// between 2^-2 and 2^66, where truncation, wrap and the -2^63 rule happen.
TEST(ToQ, RandomSinglesMatchModel) {
  std::mt19937_64 random(0x51ce2b4d9a6e0f17u);
  std::uniform_int_distribution<int> fractionLength(-200, 350);
  std::uniform_int_distribution<int> scaledExponent(-2, 66);
  for (int draw = 0; draw < 2'000'000; ++draw) {
    const int q = fractionLength(random);
    auto bits = static_cast<std::uint32_t>(random());
    if ((draw & 1) != 0) {
      const int exponent = scaledExponent(random) - q;
      const int biased = std::clamp(exponent + 127, 0, 254);
      bits = (bits & 0x807FFFFFu) | (static_cast<std::uint32_t>(biased) << 23);
    }
    const auto x = std::bit_cast<float>(bits);
    ASSERT_EQ((QValue{toQ(x, q), q}), (QValue{modelToQ(x, q), q}))
        << "x bits 0x" << std::hex << bits << std::dec << " = " << x;
  }
}

}  // namespace
}  // namespace korvalin::testing
