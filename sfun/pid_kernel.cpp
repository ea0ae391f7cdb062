// The step's choice of form: one element with native products, otherwise
// the widest vector form the processor runs.
#include "sfun/pid_kernel.h"

#include <cstdint>

#include "sfun/pid_kernel_short.h"
#include "sfun/pid_step_scalar.h"

namespace korvalin {

namespace {

// Without AVX2, counts of 2 and 3 run element by element: the baseline form
// would run its set-up and then the same single elements.
constexpr std::int32_t kFewestBaselineElements = 4;
// Below one 16-element vector the AVX-512 form runs AVX2's lanes alone; the
// AVX2 form runs the same lanes with a lighter set-up.
constexpr std::int32_t kFewestAvx512Elements = 16;

// The processor's features as libgcc (or compiler-rt) read them when the
// module was loaded, with the operating system's support for the wider
// registers: a load and a bit test, no state of the module's own. The
// module's own vector forms need AVX-512F alone.
bool runsAvx512() { return __builtin_cpu_supports("avx512f") != 0; }
bool runsAvx2() { return __builtin_cpu_supports("avx2") != 0; }

// A count of 2 or 3, written out: no loop counter, and the elements'
// independent chains interleave. Kept out of line, so that the choice below
// saves no registers and every path leaves it by a jump.
[[gnu::noinline]] void stepFewElements(const PidCoefficients &c, std::int32_t q, const PidArrays &a,
                                       std::int32_t count) {
  pidControllerStepScalar(c, q, a.r, a.fb, a.y, a.prev, a.ui, a.ud);
  pidControllerStepScalar(c, q, a.r + 1, a.fb + 1, a.y + 1, a.prev + 1, a.ui + 1, a.ud + 1);
  if (count < 3) return;
  pidControllerStepScalar(c, q, a.r + 2, a.fb + 2, a.y + 2, a.prev + 2, a.ui + 2, a.ud + 2);
}

}  // namespace

bool pidKernelFormRuns(PidKernelForm form) {
  switch (form) {
    case PidKernelForm::baseline: return true;
    case PidKernelForm::avx2: return runsAvx2();
    case PidKernelForm::avx512: return runsAvx512();
  }
  return false;
}

PidKernelForm pidKernelFormChosen() {
  if (runsAvx512()) return PidKernelForm::avx512;
  if (runsAvx2()) return PidKernelForm::avx2;
  return PidKernelForm::baseline;
}

void pidControllerStep(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count) {
  const bool scalarQ = q >= kScalarLowestQ && q <= kScalarHighestQ;
  if (count == 1 && scalarQ) {
    pidControllerStepScalar(c, q, a.r, a.fb, a.y, a.prev, a.ui, a.ud);
  } else if (count >= kShortAvx2Fewest && count <= kShortAvx2Most && q >= kVectorLowestQ && q <= kVectorHighestQ &&
             runsAvx2()) {
    // The short widths, where every instruction on the way in is a share
    // of the step: straight to the AVX2 form's one or two vectors.
    pidControllerStepAvx2Short(c, q, a, count);
  } else if (count >= kFewestAvx512Elements && runsAvx512()) {
    pidControllerStepAvx512(c, q, a, count);
  } else if (runsAvx2()) {
    pidControllerStepAvx2(c, q, a, count);
  } else if (count > 1 && count < kFewestBaselineElements && scalarQ) {
    stepFewElements(c, q, a, count);
  } else {
    pidControllerStepBaseline(c, q, a, count);
  }
}

}  // namespace korvalin
