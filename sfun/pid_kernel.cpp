// The step's choice of form: single elements for small counts, otherwise
// the widest vector form the processor runs.
#include "sfun/pid_kernel.h"

#include <cstdint>

#include "sfun/pid_step_scalar.h"

namespace korvalin {

namespace {

// Counts below this run element by element: a vector form's set-up (the
// gains, limits and shift counts broadcast) costs more than it saves there.
constexpr std::int32_t kFewestVectorElements = 4;
// Below one 16-element vector the AVX-512 form runs AVX2's lanes alone; the
// AVX2 form runs the same lanes with a lighter set-up.
constexpr std::int32_t kFewestAvx512Elements = 16;

// The processor's features as libgcc (or compiler-rt) read them when the
// module was loaded, with the operating system's support for the wider
// registers: a load and a bit test, no state of the module's own. The
// module's own vector forms need AVX-512F alone.
bool runsAvx512() { return __builtin_cpu_supports("avx512f") != 0; }
bool runsAvx2() { return __builtin_cpu_supports("avx2") != 0; }

// Kept out of line, so that the choice below saves no registers and every
// path leaves it by a jump.
[[gnu::noinline]] void stepFewElements(const PidCoefficients &c, std::int32_t q, const std::int32_t *r,
                                       const std::int32_t *fb, std::int32_t *y, std::int32_t *prev,
                                       std::int32_t *ui, std::int32_t *ud, std::int32_t count) {
  pidControllerStepScalarRange(c, q, r, fb, y, prev, ui, ud, 0, count);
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

void pidControllerStep(const PidCoefficients &c, std::int32_t q, const std::int32_t *r,
                       const std::int32_t *fb, std::int32_t *y, std::int32_t *prev,
                       std::int32_t *ui, std::int32_t *ud, std::int32_t count) {
  const bool scalarQ = q >= kScalarLowestQ && q <= kScalarHighestQ;
  if (count == 1 && scalarQ) {
    pidControllerStepScalar(c, q, r, fb, y, prev, ui, ud);
  } else if (count < kFewestVectorElements && scalarQ) {
    stepFewElements(c, q, r, fb, y, prev, ui, ud, count);
  } else if (count >= kFewestAvx512Elements && runsAvx512()) {
    pidControllerStepAvx512(c, q, r, fb, y, prev, ui, ud, count);
  } else if (runsAvx2()) {
    pidControllerStepAvx2(c, q, r, fb, y, prev, ui, ud, count);
  } else {
    pidControllerStepBaseline(c, q, r, fb, y, prev, ui, ud, count);
  }
}

}  // namespace korvalin
