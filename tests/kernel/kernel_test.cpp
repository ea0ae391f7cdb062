// The controller kernel, dispatched and in its baseline build, against the
// recurrence composed of qMul one element at a time and against a 128-bit
// model, bit for bit, for fraction lengths -40 to 100.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qmath/qmath.h"
#include "sfun/pid_kernel.h"
#include "tests/qmath/operand_corners.h"
#include "tests/qmath/q_value.h"
#include "tests/qmath/reference_model.h"

namespace korvalin {
namespace {

using test::QValue;

constexpr int kLowestQ = -40;
constexpr int kHighestQ = 100;

// The step's arrays for one element count, each followed by a guard region
// that the kernel must leave alone.
constexpr std::size_t kGuard = 9;
constexpr std::int32_t kGuardValue = 0x5A5A5A5A;

struct Arrays {
  explicit Arrays(std::int32_t n)
      : count(n),
        r(size(), kGuardValue),
        fb(size(), kGuardValue),
        y(size(), kGuardValue),
        prev(size(), kGuardValue),
        ui(size(), kGuardValue),
        ud(size(), kGuardValue) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) prev[i] = ui[i] = ud[i] = 0;
  }
  std::size_t size() const { return static_cast<std::size_t>(count) + kGuard; }

  std::int32_t count;
  std::vector<std::int32_t> r, fb, y, prev, ui, ud;
};

using Product = std::int32_t (*)(std::int32_t, std::int32_t, int);

std::int32_t compositionProduct(std::int32_t a, std::int32_t b, int q) { return qMul(a, b, q); }
std::int32_t modelProduct(std::int32_t a, std::int32_t b, int q) { return test::modelQMul(a, b, q); }

std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The recurrence one element at a time with the given product.
void plainStep(Product mul, const PidCoefficients &k, int q, Arrays &a) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(a.count); ++i) {
    const std::int32_t up = mul(k.kp, wrap(std::int64_t{a.r[i]} - a.fb[i]), q);
    const std::int32_t v = wrap(std::int64_t{up} + a.ui[i] + a.ud[i]);
    const std::int32_t out = v > k.hi ? k.hi : (v < k.lo ? k.lo : v);
    a.y[i] = out;
    a.ui[i] = wrap(std::int64_t{a.ui[i]} + mul(k.ksat, wrap(std::int64_t{out} - v), q) + mul(k.ki, up, q));
    a.ud[i] = mul(k.kd, wrap(std::int64_t{up} - a.prev[i]), q);
    a.prev[i] = up;
  }
}

void dispatchedStep(const PidCoefficients &k, int q, Arrays &a) {
  pidControllerStep(k, q, a.r.data(), a.fb.data(), a.y.data(), a.prev.data(), a.ui.data(), a.ud.data(), a.count);
}

void baselineStep(const PidCoefficients &k, int q, Arrays &a) {
  pidControllerStepBaseline(k, q, a.r.data(), a.fb.data(), a.y.data(), a.prev.data(), a.ui.data(), a.ud.data(),
                            a.count);
}

// The first element (guard included) where two runs differ, named with the
// array and shown in hex and as a real value at q; empty when they agree.
std::string firstDifference(const Arrays &expected, const Arrays &actual, int q) {
  const struct {
    const char *name;
    const std::vector<std::int32_t> &e, &a;
  } arrays[] = {{"y", expected.y, actual.y},         {"PREV", expected.prev, actual.prev},
                {"UI", expected.ui, actual.ui},      {"UD", expected.ud, actual.ud},
                {"r", expected.r, actual.r},         {"fb", expected.fb, actual.fb}};
  for (const auto &array : arrays) {
    for (std::size_t i = 0; i < array.e.size(); ++i) {
      if (array.e[i] != array.a[i]) {
        return std::string(array.name) + "[" + std::to_string(i) + "] is " +
               ::testing::PrintToString(QValue{array.a[i], q}) + ", expected " +
               ::testing::PrintToString(QValue{array.e[i], q}) +
               (i >= static_cast<std::size_t>(expected.count) ? " (in the guard region)" : "");
      }
    }
  }
  return {};
}

std::int32_t anyWord(std::mt19937_64 &rng) { return test::drawOperand(rng); }

// Widths around the 4 and 8 lanes of the vector loops and their tails.
const std::int32_t kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 23, 24, 25, 31, 32, 33, 63, 64, 65, 100};

TEST(Kernel, EveryFractionLengthMatchesTheCompositionAndTheModel) {
  std::mt19937_64 rng(0x6b65726e656cULL);
  for (int q = kLowestQ; q <= kHighestQ; ++q) {
    for (const std::int32_t width : kWidths) {
      PidCoefficients k{anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng)};
      if (rng() % 3 == 0 && k.lo < k.hi) std::swap(k.lo, k.hi);  // lo above hi: the upper limit wins
      Arrays composed(width);
      for (std::size_t i = 0; i < static_cast<std::size_t>(width); ++i) {
        composed.r[i] = anyWord(rng);
        composed.fb[i] = anyWord(rng);
      }
      Arrays modelled = composed, dispatched = composed, baseline = composed;
      for (int step = 0; step < 4; ++step) {
        plainStep(compositionProduct, k, q, composed);
        plainStep(modelProduct, k, q, modelled);
        dispatchedStep(k, q, dispatched);
        baselineStep(k, q, baseline);
        const std::string where = "q " + std::to_string(q) + ", width " + std::to_string(width) + ", step " +
                                  std::to_string(step + 1) + ": ";
        ASSERT_EQ(firstDifference(modelled, composed, q), "") << where << "the composition against the model";
        ASSERT_EQ(firstDifference(composed, dispatched, q), "") << where << "pidControllerStep";
        ASSERT_EQ(firstDifference(composed, baseline, q), "") << where << "pidControllerStepBaseline";
      }
    }
  }
}

// One step from zero state with lo and hi at the ends of the range leaves
// PREV = qMul(kp, r - fb) and UD = qMul(kd, up): every corner gain against
// every corner term, each term in its own element, at every fraction length.
TEST(Kernel, CornerProductsAtEveryFractionLength) {
  const std::vector<std::int32_t> corners = test::cornerOperands();
  const auto width = static_cast<std::int32_t>(corners.size());
  for (int q = kLowestQ; q <= kHighestQ; ++q) {
    for (const std::int32_t gain : corners) {
      const PidCoefficients k{gain, 0, 0, gain, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()};
      Arrays dispatched(width);
      for (std::size_t i = 0; i < corners.size(); ++i) {
        dispatched.r[i] = corners[i];
        dispatched.fb[i] = 0;
      }
      Arrays baseline = dispatched;
      dispatchedStep(k, q, dispatched);
      baselineStep(k, q, baseline);
      for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::int32_t up = test::modelQMul(gain, corners[i], q);
        const QValue expectedUp{up, q}, expectedUd{test::modelQMul(gain, up, q), q};
        ASSERT_EQ((QValue{dispatched.prev[i], q}), expectedUp) << "kp " << gain << " times " << corners[i];
        ASSERT_EQ((QValue{dispatched.ud[i], q}), expectedUd) << "kd " << gain << " times " << up;
        ASSERT_EQ((QValue{baseline.prev[i], q}), expectedUp) << "baseline: kp " << gain << " times " << corners[i];
        ASSERT_EQ((QValue{baseline.ud[i], q}), expectedUd) << "baseline: kd " << gain << " times " << up;
      }
    }
  }
}

TEST(Kernel, CountsOfZeroOrLessWriteNothing) {
  for (const std::int32_t count : {0, -1, -32768}) {
    Arrays a(0);
    const Arrays before = a;
    pidControllerStep(PidCoefficients{1, 1, 1, 1, -1, 1}, 24, a.r.data(), a.fb.data(), a.y.data(), a.prev.data(),
                      a.ui.data(), a.ud.data(), count);
    pidControllerStepBaseline(PidCoefficients{1, 1, 1, 1, -1, 1}, 24, a.r.data(), a.fb.data(), a.y.data(),
                              a.prev.data(), a.ui.data(), a.ud.data(), count);
    EXPECT_EQ(firstDifference(before, a, 24), "") << "count " << count;
  }
}

}  // namespace
}  // namespace korvalin
