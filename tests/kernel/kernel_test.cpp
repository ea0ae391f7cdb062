// The controller kernel, as dispatched and in each of its forms called
// directly, against the independent reference controller, bit for bit, for fraction lengths -40 to 100 and widths around every
// lane count. A form this processor cannot run is skipped, with the reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "sfun/pid_kernel.h"
#include "fixtures/operand_corners.h"
#include "fixtures/q_value.h"
#include "fixtures/reference_controller.h"
#include "fixtures/reference_model.h"

namespace korvalin {
namespace {

using testing::QValue;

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

// The independent reference controller over the same arrays.
void referenceStep(const PidCoefficients &k, int q, Arrays &a) {
  const testing::ReferenceController::Gains g{k.kp, k.ki, k.ksat, k.kd, k.lo, k.hi};
  testing::ReferenceController::stepArrays(g, q, a.r.data(), a.fb.data(), a.y.data(), a.prev.data(), a.ui.data(),
                                           a.ud.data(), a.count);
}

using StepFunction = void (*)(const PidCoefficients &, std::int32_t, const PidArrays &, std::int32_t);

// The dispatched step and every form, with the processor feature each needs.
struct Form {
  const char *name;
  StepFunction step;
  PidKernelForm needs;
};

const Form kForms[] = {
    {"Dispatched", pidControllerStep, PidKernelForm::baseline},
    {"Baseline", pidControllerStepBaseline, PidKernelForm::baseline},
    {"Avx2", pidControllerStepAvx2, PidKernelForm::avx2},
    {"Avx512", pidControllerStepAvx512, PidKernelForm::avx512},
};

void PrintTo(const Form &form, std::ostream *out) { *out << form.name; }

void run(const Form &form, const PidCoefficients &k, int q, Arrays &a, std::int32_t count) {
  form.step(k, q, PidArrays{a.r.data(), a.fb.data(), a.y.data(), a.prev.data(), a.ui.data(), a.ud.data()}, count);
}
void run(const Form &form, const PidCoefficients &k, int q, Arrays &a) { run(form, k, q, a, a.count); }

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

std::int32_t anyWord(std::mt19937_64 &rng) { return testing::drawOperand(rng); }

// Every width up to 40 (each mix of 16- and 8-lane vectors with every
// masked remainder of 1 to 7, and of 4-lane vectors with 0 to 3 single
// elements), and a few wider ones.
std::vector<std::int32_t> widths() {
  std::vector<std::int32_t> w;
  for (std::int32_t n = 1; n <= 40; ++n) w.push_back(n);
  for (const std::int32_t n : {47, 63, 64, 65, 100, 1000}) w.push_back(n);
  return w;
}

class KernelForm : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    if (!pidKernelFormRuns(GetParam().needs)) {
      GTEST_SKIP() << "this processor cannot run pidControllerStep" << GetParam().name
                   << ": the form is not tested on this machine";
    }
  }
};

TEST_P(KernelForm, EveryFractionLengthAndWidthMatchesTheModel) {
  std::mt19937_64 rng(0x6b65726e656cULL);
  for (int q = kLowestQ; q <= kHighestQ; ++q) {
    for (const std::int32_t width : widths()) {
      PidCoefficients k{anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng), anyWord(rng)};
      if (rng() % 3 == 0 && k.lo < k.hi) std::swap(k.lo, k.hi);  // lo above hi: the upper limit wins
      Arrays modelled(width);
      for (std::size_t i = 0; i < static_cast<std::size_t>(width); ++i) {
        modelled.r[i] = anyWord(rng);
        modelled.fb[i] = anyWord(rng);
      }
      Arrays stepped = modelled;
      for (int step = 0; step < 3; ++step) {
        referenceStep(k, q, modelled);
        run(GetParam(), k, q, stepped);
        ASSERT_EQ(firstDifference(modelled, stepped, q), "")
            << "q " << q << ", width " << width << ", step " << step + 1;
      }
    }
  }
}

// One step from zero state with lo and hi at the ends of the range leaves
// PREV = qMul(kp, r - fb) and UD = qMul(kd, up): every corner gain against
// every corner term, each term in its own element, at every fraction length.
TEST_P(KernelForm, CornerProductsAtEveryFractionLength) {
  const std::vector<std::int32_t> corners = testing::cornerOperands();
  const auto width = static_cast<std::int32_t>(corners.size());
  for (int q = kLowestQ; q <= kHighestQ; ++q) {
    for (const std::int32_t gain : corners) {
      const PidCoefficients k{gain, 0, 0, gain, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()};
      Arrays a(width);
      for (std::size_t i = 0; i < corners.size(); ++i) {
        a.r[i] = corners[i];
        a.fb[i] = 0;
      }
      run(GetParam(), k, q, a);
      for (std::size_t i = 0; i < corners.size(); ++i) {
        const std::int32_t up = testing::modelQMul(gain, corners[i], q);
        ASSERT_EQ((QValue{a.prev[i], q}), (QValue{up, q})) << "kp " << gain << " times " << corners[i];
        ASSERT_EQ((QValue{a.ud[i], q}), (QValue{testing::modelQMul(gain, up, q), q})) << "kd " << gain << " times " << up;
      }
    }
  }
}

TEST_P(KernelForm, CountsOfZeroOrLessWriteNothing) {
  for (const std::int32_t count : {0, -1, -32768}) {
    for (const int q : {-1, 0, 24, 33}) {
      Arrays a(0);
      const Arrays before = a;
      run(GetParam(), PidCoefficients{1, 1, 1, 1, -1, 1}, q, a, count);
      EXPECT_EQ(firstDifference(before, a, q), "") << "count " << count << ", q " << q;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, KernelForm, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form> &param) { return std::string(param.param.name); });

// The dispatched step runs the widest form the processor runs.
TEST(KernelDispatch, ChoosesTheWidestFormThatRuns) {
  const PidKernelForm chosen = pidKernelFormChosen();
  EXPECT_TRUE(pidKernelFormRuns(chosen));
  EXPECT_TRUE(pidKernelFormRuns(PidKernelForm::baseline));
  if (pidKernelFormRuns(PidKernelForm::avx512)) {
    EXPECT_EQ(chosen, PidKernelForm::avx512);
  } else if (pidKernelFormRuns(PidKernelForm::avx2)) {
    EXPECT_EQ(chosen, PidKernelForm::avx2);
  } else {
    EXPECT_EQ(chosen, PidKernelForm::baseline);
  }
  const char *names[] = {"baseline (SSE2)", "AVX2", "AVX-512"};
  ::testing::Test::RecordProperty("chosen_form", names[static_cast<int>(chosen)]);
  std::printf("pidControllerStep runs the %s form on this processor\n", names[static_cast<int>(chosen)]);
}

}  // namespace
}  // namespace korvalin
