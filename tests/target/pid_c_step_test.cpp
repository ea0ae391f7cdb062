// korvalin_pid_step, the portable C step, against the block's step (the
// kernel as the module builds it) bit for bit: outputs and all three work
// vectors after every step, at every fraction length 1 to 29 and at the
// fraction lengths outside it, at widths 1 to 40, with corner operands,
// long runs that wrap every sum, and OutLow above OutHigh. The inline form
// at a compile-time q is checked the same way.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "fixtures/example_q24.h"
#include "fixtures/operand_corners.h"
#include "fixtures/q_value.h"
#include "fixtures/reference_model.h"
#include "sfun/pid_kernel.h"
#include "target/korvalin_pid.h"
// A C header: its casts are C's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include "target/korvalin_pid_inline.h"
#pragma GCC diagnostic pop

namespace korvalin {
namespace {

using testing::QValue;

KORVALIN_PID_DEFINE_STEP_AT_Q(stepAtQ24, 24)
KORVALIN_PID_DEFINE_STEP_AT_Q(stepAtQ1, 1)
KORVALIN_PID_DEFINE_STEP_AT_Q(stepAtQ29, 29)

korvalin_pid_coefficients cCoefficientsOf(const PidCoefficients &c) {
  return {c.kp, c.ki, c.ksat, c.kd, c.lo, c.hi};
}

// The block's six arrays and the C step's, side by side.
struct Pair {
  std::vector<std::int32_t> r, fb, y, prev, ui, ud;  // the block's
  std::vector<std::int32_t> cy;                      // the C step's output
  std::vector<korvalin_pid_state> state;             // the C step's state

  explicit Pair(std::size_t n) : r(n), fb(n), y(n), prev(n), ui(n), ud(n), cy(n), state(n) {
    korvalin_pid_reset(state.data(), n);
  }
  std::size_t size() const { return r.size(); }
  void stepBlock(const PidCoefficients &c, std::int32_t q) {
    pidControllerStep(c, q, PidArrays{r.data(), fb.data(), y.data(), prev.data(), ui.data(), ud.data()},
                      static_cast<std::int32_t>(size()));
  }
};

// Every output and work vector of the two, compared element by element.
void expectSame(const Pair &p, std::int32_t q, const char *where) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << where << ", element " << i);
    ASSERT_EQ((QValue{p.cy[i], q}), (QValue{p.y[i], q})) << "y";
    ASSERT_EQ((QValue{p.state[i].prev, q}), (QValue{p.prev[i], q})) << "PREV_OUT";
    ASSERT_EQ((QValue{p.state[i].ui, q}), (QValue{p.ui[i], q})) << "UI_REG3";
    ASSERT_EQ((QValue{p.state[i].ud, q}), (QValue{p.ud[i], q})) << "UD_REG3";
  }
}

std::int32_t operandFrom(std::mt19937_64 &random, const std::vector<std::int32_t> &corners) {
  return random() % 4 == 0 ? corners[static_cast<std::size_t>(random() % corners.size())]
                           : testing::drawOperand(random);
}

PidCoefficients randomCoefficients(std::mt19937_64 &random, const std::vector<std::int32_t> &corners) {
  PidCoefficients c{};
  for (std::int32_t *value : {&c.kp, &c.ki, &c.ksat, &c.kd, &c.lo, &c.hi}) *value = operandFrom(random, corners);
  return c;
}

// Runs both steps over `steps` steps of random inputs, comparing after each.
void runRandom(std::mt19937_64 &random, const PidCoefficients &c, std::int32_t q, std::size_t width, int steps) {
  const std::vector<std::int32_t> corners = testing::cornerOperands();
  const korvalin_pid_coefficients cc = cCoefficientsOf(c);
  Pair p(width);
  for (int step = 0; step < steps; ++step) {
    for (std::size_t i = 0; i < width; ++i) {
      p.r[i] = operandFrom(random, corners);
      p.fb[i] = operandFrom(random, corners);
    }
    p.stepBlock(c, q);
    korvalin_pid_step(&cc, q, p.state.data(), p.r.data(), p.fb.data(), p.cy.data(), width);
    ASSERT_NO_FATAL_FAILURE(expectSame(p, q, ("step " + std::to_string(step)).c_str()));
  }
}

TEST(PidCStep, MatchesTheBlockOnRandomScenariosAtEveryFractionLengthAndWidth) {
  std::mt19937_64 random(0x7461726765743031ULL);
  const std::vector<std::int32_t> corners = testing::cornerOperands();
  for (std::int32_t q = 1; q <= 29; ++q) {
    for (std::size_t width = 1; width <= 40; ++width) {
      SCOPED_TRACE(::testing::Message() << "q " << q << ", width " << width);
      ASSERT_NO_FATAL_FAILURE(runRandom(random, randomCoefficients(random, corners), q, width, 8));
    }
  }
}

// Fraction lengths the block reaches when its output type carries one
// outside 1..29, or when the fraction-length query fails (0 or -999),
// and the ends of the 16-bit range it holds q in: every one takes the C
// step's general product.
TEST(PidCStep, MatchesTheBlockAtFractionLengthsOutsideOneToTwentyNine) {
  std::mt19937_64 random(0x7461726765743032ULL);
  const std::vector<std::int32_t> corners = testing::cornerOperands();
  std::vector<std::int32_t> fractionLengths = {-999, SHRT_MIN, SHRT_MAX, -101, 101, 120, INT_MIN, INT_MAX};
  for (std::int32_t q = -70; q <= 100; ++q) {
    if (q < 1 || q > 29) fractionLengths.push_back(q);
  }
  for (const std::int32_t q : fractionLengths) {
    for (const std::size_t width : {std::size_t{1}, std::size_t{5}}) {
      SCOPED_TRACE(::testing::Message() << "q " << q << ", width " << width);
      ASSERT_NO_FATAL_FAILURE(runRandom(random, randomCoefficients(random, corners), q, width, 6));
    }
  }
}

// Every corner operand as reference, feedback and starting state, each
// against every corner gain: the carries, signs and halves of every
// product and sum.
TEST(PidCStep, MatchesTheBlockOnCornerOperands) {
  const std::vector<std::int32_t> corners = testing::cornerOperands();
  const std::size_t width = corners.size();
  for (const std::int32_t q : {1, 2, 15, 16, 17, 24, 28, 29, 30, 31}) {
    for (std::size_t g = 0; g < corners.size(); ++g) {
      SCOPED_TRACE(::testing::Message() << "q " << q << ", gain corner " << g);
      const std::int32_t gain = corners[g];
      const std::int32_t other = corners[(g * 7 + 3) % corners.size()];
      const PidCoefficients c{gain, other, gain, other, corners[(g + 1) % width], corners[(g + 5) % width]};
      const korvalin_pid_coefficients cc = cCoefficientsOf(c);
      Pair p(width);
      for (std::size_t i = 0; i < width; ++i) {
        p.r[i] = corners[i];
        p.fb[i] = corners[(i * 5 + g) % width];
        p.prev[i] = p.state[i].prev = corners[(i + g) % width];
        p.ui[i] = p.state[i].ui = corners[(i * 3 + g) % width];
        p.ud[i] = p.state[i].ud = corners[(i * 11 + g) % width];
      }
      for (int step = 0; step < 3; ++step) {
        p.stepBlock(c, q);
        korvalin_pid_step(&cc, q, p.state.data(), p.r.data(), p.fb.data(), p.cy.data(), width);
        ASSERT_NO_FATAL_FAILURE(expectSame(p, q, ("step " + std::to_string(step)).c_str()));
      }
    }
  }
}

// Large gains and inputs held near the ends of the 32-bit range over long
// runs: the error, the sum v, the integral term and the derivative's
// difference each wrap, many times. The run counts the wraps it saw, so
// that it cannot pass without them.
TEST(PidCStep, MatchesTheBlockOverLongRunsThatWrapEverySum) {
  constexpr std::int32_t kQ = 24;
  constexpr std::size_t kWidth = 7;
  constexpr int kSteps = 4000;
  std::mt19937_64 random(0x7461726765743033ULL);
  // Kp = 1.0, so that the proportional term is the error itself; Ki and
  // Kd 1.5, so that their products of a term near the ends wrap, and the
  // limits near the ends, so that a wrapped sum is cut now and then.
  const PidCoefficients c{0x01000000, 0x01800000, -0x00400000, 0x01800000, -0x7FFF0000, 0x7FFF0000};
  const korvalin_pid_coefficients cc = cCoefficientsOf(c);
  Pair p(kWidth);
  long errorWraps = 0, sumWraps = 0, integralWraps = 0, differenceWraps = 0;
  // Words near the largest, the smallest and 0: errors of either sign near
  // the ends of the range, and beyond them.
  const std::uint32_t centres[] = {0x7FFF0000u, 0x80010000u, 0x00000000u};
  for (int step = 0; step < kSteps; ++step) {
    for (std::size_t i = 0; i < kWidth; ++i) {
      p.r[i] = static_cast<std::int32_t>(centres[random() % 3] + (random() & 0xFFFFu));
      p.fb[i] = static_cast<std::int32_t>(centres[random() % 3] + (random() & 0xFFFFu));
      const std::int64_t error = std::int64_t{p.r[i]} - p.fb[i];
      errorWraps += error > INT32_MAX || error < INT32_MIN;
    }
    const std::vector<std::int32_t> uiBefore = p.ui, prevBefore = p.prev, udBefore = p.ud;
    p.stepBlock(c, kQ);
    korvalin_pid_step(&cc, kQ, p.state.data(), p.r.data(), p.fb.data(), p.cy.data(), kWidth);
    ASSERT_NO_FATAL_FAILURE(expectSame(p, kQ, ("step " + std::to_string(step)).c_str()));
    for (std::size_t i = 0; i < kWidth; ++i) {
      const std::int64_t sum = std::int64_t{p.prev[i]} + uiBefore[i] + udBefore[i];
      sumWraps += sum > INT32_MAX || sum < INT32_MIN;
      // The integral term's new value before it wraps, from the step's own products.
      const std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
      const std::int32_t limitCut = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::int64_t{p.y[i]} - v));
      const std::int64_t integral = std::int64_t{uiBefore[i]} + testing::modelQMul(c.ksat, limitCut, kQ) +
                                    testing::modelQMul(c.ki, p.prev[i], kQ);
      integralWraps += integral > INT32_MAX || integral < INT32_MIN;
      const std::int64_t difference = std::int64_t{p.prev[i]} - prevBefore[i];
      differenceWraps += difference > INT32_MAX || difference < INT32_MIN;
    }
  }
  EXPECT_GT(errorWraps, 0);
  EXPECT_GT(sumWraps, 0);
  EXPECT_GT(integralWraps, 0);
  EXPECT_GT(differenceWraps, 0);
}

// OutLow above OutHigh: the upper limit wins whenever v > OutHigh, and
// every other v gives OutLow, on the block and on the C step alike.
TEST(PidCStep, MatchesTheBlockWithOutLowAboveOutHigh) {
  struct Row {
    const char *why;
    std::int32_t lo, hi;
  };
  const Row rows[] = {
      {"OutLow 0.5 and OutHigh -0.5 at q = 24", 8388608, -8388608},
      {"OutLow the largest word, OutHigh the smallest", INT32_MAX, INT32_MIN},
      {"limits one apart", 1, 0},
  };
  std::mt19937_64 random(0x7461726765743034ULL);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    const PidCoefficients c{8388608, 4194304, 2097152, 1048576, row.lo, row.hi};
    const korvalin_pid_coefficients cc = cCoefficientsOf(c);
    Pair p(9);
    for (int step = 0; step < 50; ++step) {
      for (std::size_t i = 0; i < p.size(); ++i) {
        p.r[i] = testing::drawOperand(random);
        p.fb[i] = testing::drawOperand(random);
      }
      p.stepBlock(c, 24);
      korvalin_pid_step(&cc, 24, p.state.data(), p.r.data(), p.fb.data(), p.cy.data(), p.size());
      ASSERT_NO_FATAL_FAILURE(expectSame(p, 24, ("step " + std::to_string(step)).c_str()));
      for (std::size_t i = 0; i < p.size(); ++i) {
        ASSERT_TRUE(p.cy[i] == row.lo || p.cy[i] == row.hi) << "element " << i << ": y " << p.cy[i];
      }
    }
  }
}

// The controller's example of two elements over three steps at q = 24,
// from the dialog values through the C conversion and step.
TEST(PidCStep, GivesTheExampleAtQ24) {
  namespace example = testing;
  const auto &p = example::kExampleQ24Params;
  korvalin_pid_coefficients c{};
  ASSERT_EQ(korvalin_pid_coefficients_from_real(&c, p[0], p[1], p[2], p[3], p[4], p[5],
                                                example::kExampleQ24FractionLength),
            0);
  korvalin_pid_state state[example::kExampleQ24Elements];
  korvalin_pid_reset(state, example::kExampleQ24Elements);
  std::int32_t y[example::kExampleQ24Elements];
  for (int step = 0; step < example::kExampleQ24Steps; ++step) {
    korvalin_pid_step(&c, example::kExampleQ24FractionLength, state, example::kExampleQ24Reference.data(),
                      example::kExampleQ24Feedback.data(), y, example::kExampleQ24Elements);
    for (std::size_t i = 0; i < example::kExampleQ24Elements; ++i) {
      const example::ExampleQ24Element &want = example::kExampleQ24[step][i];
      EXPECT_EQ(y[i], want.y) << "step " << step + 1 << " element " << i;
      EXPECT_EQ(state[i].ui, want.ui) << "step " << step + 1 << " element " << i;
      EXPECT_EQ(state[i].ud, want.ud) << "step " << step + 1 << " element " << i;
      EXPECT_EQ(state[i].prev, want.prev) << "step " << step + 1 << " element " << i;
    }
  }
}

// The inline form with q fixed at compile time gives the run-time step's bits.
TEST(PidCStep, InlineFormAtACompileTimeFractionLengthMatchesTheBlock) {
  using Step = void (*)(const korvalin_pid_coefficients *, korvalin_pid_state *, const std::int32_t *,
                        const std::int32_t *, std::int32_t *, std::size_t);
  const struct {
    std::int32_t q;
    Step step;
  } forms[] = {{1, stepAtQ1}, {24, stepAtQ24}, {29, stepAtQ29}};
  std::mt19937_64 random(0x7461726765743035ULL);
  const std::vector<std::int32_t> corners = testing::cornerOperands();
  for (const auto &form : forms) {
    for (std::size_t width = 1; width <= 40; width += 3) {
      SCOPED_TRACE(::testing::Message() << "q " << form.q << ", width " << width);
      const PidCoefficients c = randomCoefficients(random, corners);
      const korvalin_pid_coefficients cc = cCoefficientsOf(c);
      Pair p(width);
      for (int step = 0; step < 10; ++step) {
        for (std::size_t i = 0; i < width; ++i) {
          p.r[i] = operandFrom(random, corners);
          p.fb[i] = operandFrom(random, corners);
        }
        p.stepBlock(c, form.q);
        form.step(&cc, p.state.data(), p.r.data(), p.fb.data(), p.cy.data(), width);
        ASSERT_NO_FATAL_FAILURE(expectSame(p, form.q, ("step " + std::to_string(step)).c_str()));
      }
    }
  }
}

TEST(PidCStep, ResetZeroesEveryElementAndNothingBeyond) {
  korvalin_pid_state state[5];
  for (korvalin_pid_state &s : state) s = {7, 8, 9};
  korvalin_pid_reset(state, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(state[i].prev, 0);
    EXPECT_EQ(state[i].ui, 0);
    EXPECT_EQ(state[i].ud, 0);
  }
  EXPECT_EQ(state[4].prev, 7);
  EXPECT_EQ(state[4].ui, 8);
  EXPECT_EQ(state[4].ud, 9);
}

TEST(PidCStep, WidthZeroWritesNothing) {
  const korvalin_pid_coefficients c{1, 2, 3, 4, -5, 5};
  korvalin_pid_state state{11, 12, 13};
  const std::int32_t r = 100, fb = 1;
  std::int32_t y = 42;
  korvalin_pid_step(&c, 24, &state, &r, &fb, &y, 0);
  EXPECT_EQ(y, 42);
  EXPECT_EQ(state.prev, 11);
  EXPECT_EQ(state.ui, 12);
  EXPECT_EQ(state.ud, 13);
}

}  // namespace
}  // namespace korvalin
