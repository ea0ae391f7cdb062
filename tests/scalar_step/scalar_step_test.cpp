// The scalar block's fast path, bit for bit: the one-element step against
// the kernel at every fraction length it serves, mdlOutputs at width 1
// (scalar step, conversions with the scale looked up once) and at width 3
// (kernel) against toQ and the kernel, for parameter values on both sides of
// every limit of the fast conversion, and the step's conversion of its six
// parameters against toQ at every limit of its two-at-a-time form.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "qmath/qmath.h"
#include "sfun/korvalin.h"
#include "sfun/param_conversion.h"
#include "sfun/pid_kernel.h"
#include "sfun/pid_step_scalar.h"
#include "fixtures/operand_corners.h"
#include "fixtures/q_value.h"
#include "fixtures/block_context.h"

namespace korvalin {
namespace {

using testing::QValue;

// Inputs and state of one element, and what a step leaves in them.
struct Element {
  std::int32_t r, fb, y, prev, ui, ud;
};

std::vector<QValue> tagged(const Element &e, std::int32_t q) {
  return {{e.y, q}, {e.prev, q}, {e.ui, q}, {e.ud, q}};
}

std::int32_t operandFrom(std::mt19937_64 &random, const std::vector<std::int32_t> &corners) {
  return random() % 4 == 0 ? corners[static_cast<std::size_t>(random() % corners.size())] : testing::drawOperand(random);
}

TEST(ScalarStep, MatchesTheKernelAtEveryFractionLengthItServes) {
  std::mt19937_64 random(20240611);
  const std::vector<std::int32_t> corners = testing::cornerOperands();
  for (std::int32_t q = kScalarLowestQ; q <= kScalarHighestQ; ++q) {
    for (int trial = 0; trial < 60; ++trial) {
      PidCoefficients c{};
      for (std::int32_t *gain : {&c.kp, &c.ki, &c.ksat, &c.kd, &c.lo, &c.hi}) *gain = operandFrom(random, corners);
      Element scalar{};
      Element kernel{};
      for (int step = 0; step < 12; ++step) {
        scalar.r = kernel.r = operandFrom(random, corners);
        scalar.fb = kernel.fb = operandFrom(random, corners);
        pidControllerStepScalar(c, q, &scalar.r, &scalar.fb, &scalar.y, &scalar.prev, &scalar.ui, &scalar.ud);
        pidControllerStep(c, q, PidArrays{&kernel.r, &kernel.fb, &kernel.y, &kernel.prev, &kernel.ui, &kernel.ud}, 1);
        ASSERT_EQ(tagged(scalar, q), tagged(kernel, q)) << "q " << q << " trial " << trial << " step " << step;
      }
    }
  }
}

// Parameter values around the limits of the conversion's fast case
// (magnitude below 2^32) and of narrowing to single precision.
const double kEdgeValues[] = {
    0.0, -0.0, 0.1, -0.1, 0.5, 1.0, -1.0, 2.0, 0x1p-149, -0x1p-140,
    0x1p31, -0x1p31, 0x1p32 - 1.0, -(0x1p32 - 1.0),
    4294967295.9,  // below 2^32, but narrows to 2^32 itself
    0x1p32, -0x1p32, 0x1p32 + 512.0, 0x1p40, -0x1p62, 0x1p63, 1e30,
    0x1.fffffep127,   // FLT_MAX
    0x1.fffffe8p127,  // between FLT_MAX and the midpoint to 2^128: narrows to FLT_MAX
    -0x1.ffffffp127,  // the midpoint itself: narrows to an infinity
    0x1p128, -1e300,
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

double parameterFrom(std::mt19937_64 &random) {
  if (random() % 2 == 0) return kEdgeValues[random() % std::size(kEdgeValues)];
  // A random magnitude from 2^-20 to 2^40 with a random sign.
  const double unit = std::ldexp(static_cast<double>(random() >> 11), -53);
  const double magnitude = std::ldexp(1.0 + unit, static_cast<int>(random() % 61) - 20);
  return random() % 2 == 0 ? magnitude : -magnitude;
}

// The block on a stand-in context whose output type has the fraction length.
struct Block {
  Block(std::int32_t width, std::int32_t q, const std::array<double, 6> &params) {
    c.allocateSignals(width);
    c.outputs[0].dataTypeId = c.types.registerBinaryPoint(32, true, q);
    for (std::int32_t i = 0; i < 6; ++i) c.setParam(i, params[static_cast<std::size_t>(i)]);
    mdlStart(c.get());
  }
  testing::BlockContext c;
};

// The coefficients as the step must convert them: toQ of each narrowed value.
PidCoefficients converted(const std::array<double, 6> &p, std::int32_t q) {
  const auto conversion = [q](double value) { return toQ(narrowToSingle(value), q); };
  return PidCoefficients{conversion(p[0]), conversion(p[1]), conversion(p[2]),
                         conversion(p[3]), conversion(p[4]), conversion(p[5])};
}

std::vector<QValue> tagged(const std::vector<std::int32_t> &values, std::int32_t q) {
  std::vector<QValue> out;
  for (const std::int32_t v : values) out.push_back({v, q});
  return out;
}

TEST(ScalarBlock, StepsAsTheKernelDoesWithParametersConvertedByToQ) {
  std::mt19937_64 random(20240612);
  const std::vector<std::int32_t> corners = testing::cornerOperands();
  // Inside and outside the scaled conversion (1 to 30) and the scalar step (0 to 63).
  const std::int32_t fractionLengths[] = {-5, 0, 1, 2, 15, 16, 17, 24, 29, 30, 31, 32, 40, 63, 64, 70};
  for (const std::int32_t q : fractionLengths) {
    for (const std::int32_t width : {1, 3}) {
      for (int trial = 0; trial < 150; ++trial) {
        std::array<double, 6> params{};
        for (double &p : params) p = parameterFrom(random);
        Block block(width, q, params);
        testing::BlockContext &c = block.c;
        const PidCoefficients k = converted(params, q);
        const auto n = static_cast<std::size_t>(width);
        std::vector<std::int32_t> r(n), fb(n), y(n), prev(n, 0), ui(n, 0), ud(n, 0);
        for (int step = 0; step < 4; ++step) {
          for (std::size_t i = 0; i < n; ++i) {
            c.input(0)[i] = r[i] = operandFrom(random, corners);
            c.input(1)[i] = fb[i] = operandFrom(random, corners);
          }
          mdlOutputs(c.get(), 0);
          pidControllerStep(k, q, PidArrays{r.data(), fb.data(), y.data(), prev.data(), ui.data(), ud.data()}, width);
          ASSERT_EQ(getErrorStatus(c.get()), nullptr);
          const auto where = ::testing::Message() << "q " << q << " width " << width << " trial " << trial
                                                  << " step " << step << " params " << params[0] << ' '
                                                  << params[1] << ' ' << params[2] << ' ' << params[3] << ' '
                                                  << params[4] << ' ' << params[5];
          ASSERT_EQ(tagged(c.output(), q), tagged(y, q)) << where;
          ASSERT_EQ(tagged(c.work(0), q), tagged(prev, q)) << where;
          ASSERT_EQ(tagged(c.work(1), q), tagged(ui, q)) << where;
          ASSERT_EQ(tagged(c.work(2), q), tagged(ud, q)) << where;
        }
      }
    }
  }
}

// ---- The step's conversion of its six parameters -----------------------------

// A parameter value at fraction length q, with the reason it is there.
struct ConversionRow {
  const char *why;
  double (*value)(int q);
};

// Values around every limit of the conversion that converts two at a time:
// a scaled value strictly inside (-2^31, 2^31), the wrap at 2^31, the
// narrowing to single that crosses it, and everything only toQ's own rules
// decide. Each row is tried alone in each of the six positions and in all six.
const ConversionRow kConversionRows[] = {
    {"zero", [](int) { return 0.0; }},
    {"negative zero", [](int) { return -0.0; }},
    {"one LSB", [](int q) { return std::ldexp(1.0, -q); }},
    {"a negative fraction of an LSB truncates toward zero", [](int q) { return std::ldexp(-0.6, -q); }},
    {"minus one and a half LSB truncates to -1", [](int q) { return std::ldexp(-1.5, -q); }},
    {"scaled to the largest single below 2^31", [](int q) { return std::ldexp(0x1p31 - 128.0, -q); }},
    {"scaled to minus that single", [](int q) { return std::ldexp(-(0x1p31 - 128.0), -q); }},
    {"scaled to exactly 2^31: wraps to -2^31", [](int q) { return std::ldexp(1.0, 31 - q); }},
    {"scaled to exactly -2^31: fits, but not inside the open range", [](int q) { return std::ldexp(-1.0, 31 - q); }},
    {"a double just below 2^31 after scaling that narrows to 2^31",
     [](int q) { return std::ldexp(std::nextafter(0x1p31, 0.0), -q); }},
    {"scaled to 3 * 2^30, between 2^31 and 2^32: wraps to -2^30", [](int q) { return std::ldexp(3.0, 30 - q); }},
    {"scaled to 2^32: wraps to 0", [](int q) { return std::ldexp(1.0, 32 - q); }},
    {"scaled to 3 * 2^31: wraps to -2^31", [](int q) { return std::ldexp(3.0, 31 - q); }},
    {"below 2^32, narrows to 2^32", [](int) { return 4294967295.9; }},
    {"2^40", [](int) { return 0x1p40; }},
    {"FLT_MAX", [](int) { return 0x1.fffffep127; }},
    {"narrows to an infinity", [](int) { return -0x1.ffffffp127; }},
    {"infinity", [](int) { return std::numeric_limits<double>::infinity(); }},
    {"NaN", [](int) { return std::numeric_limits<double>::quiet_NaN(); }},
    {"the smallest single denormal", [](int) { return 0x1p-149; }},
    {"0.1, rounded to single", [](int) { return 0.1; }},
};

std::vector<QValue> convertedOneByOne(const double (&p)[6], std::int32_t q) {
  std::vector<QValue> out;
  for (const double value : p) out.push_back({toQ(narrowToSingle(value), q), q});
  return out;
}

std::vector<QValue> convertedByTheStep(const double (&p)[6], std::int32_t q) {
  const PidCoefficients c = coefficientsOf(p, q);
  return {{c.kp, q}, {c.ki, q}, {c.ksat, q}, {c.kd, q}, {c.lo, q}, {c.hi, q}};
}

TEST(ParamConversion, EveryRowInEveryPositionIsToQAtEveryFractionLength) {
  for (std::int32_t q = -40; q <= 70; ++q) {
    for (const ConversionRow &row : kConversionRows) {
      const double value = row.value(q);
      SCOPED_TRACE(::testing::Message() << row.why << " (" << value << ") at q " << q);
      for (int position = -1; position < 6; ++position) {
        // Neighbours inside the range at every q >= 1: 0.25 scaled stays below 2^31 to q = 32.
        double p[6] = {0.25, -0.25, 0.125, -0.125, -0.5, 0.5};
        for (int k = 0; k < 6; ++k) {
          if (position < 0 || k == position) p[k] = value;
        }
        ASSERT_EQ(convertedByTheStep(p, q), convertedOneByOne(p, q)) << "position " << position;
      }
    }
  }
}

TEST(ParamConversion, RandomSetsAreToQAtEveryFractionLength) {
  std::mt19937_64 random(20261219);
  for (std::int32_t q = -5; q <= 40; ++q) {
    for (int trial = 0; trial < 400; ++trial) {
      double p[6];
      for (double &value : p) value = parameterFrom(random);
      ASSERT_EQ(convertedByTheStep(p, q), convertedOneByOne(p, q))
          << "q " << q << " params " << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << p[3] << ' ' << p[4] << ' '
          << p[5];
    }
  }
}

}  // namespace
}  // namespace korvalin
