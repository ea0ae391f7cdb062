// The controller's per-element recurrence as a pure kernel over plain arrays.
#pragma once

#include <cstdint>

namespace korvalin {

// Gains and limits as Q values of one fraction length.
struct PidCoefficients {
  std::int32_t kp;    // proportional gain
  std::int32_t ki;    // integral gain
  std::int32_t ksat;  // saturation-correction gain
  std::int32_t kd;    // derivative gain
  std::int32_t lo;    // lower output limit
  std::int32_t hi;    // upper output limit; wins when lo > hi
};

// The six arrays of one step, each at least as long as the step's count.
// They must not overlap: the block declares its inputs not overwritable, and
// the host gives every work vector its own buffer.
struct PidArrays {
  const std::int32_t *r;   // reference, input port 0
  const std::int32_t *fb;  // feedback, input port 1
  std::int32_t *y;         // output port 0
  std::int32_t *prev;      // "PREV_OUT": the proportional term of the last step
  std::int32_t *ui;        // "UI_REG3": the integral term
  std::int32_t *ud;        // "UD_REG3": the derivative term
};

// One controller step for elements 0 to count - 1 (nothing when count <= 0).
// For each element: e = r - fb; up = qMul(kp, e); v = up + ui + ud; y = v
// limited to [lo, hi] (strict signed comparisons, hi tested first); then
// ui += qMul(ksat, y - v) + qMul(ki, up); ud = qMul(kd, up - prev); prev = up.
// Every sum and difference wraps modulo 2^32; each qMul rounds toward minus
// infinity at fraction length q.
//
// One element runs with native 64-bit products; more run the widest form
// below that the processor can run. Every form gives the same bits for every
// q and count.
void pidControllerStep(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count);

// The instruction sets the step has a form for.
enum class PidKernelForm {
  baseline,  // 4 lanes of SSE2, which every x86-64 processor and the 32-bit Windows build have
  avx2,      // 8 lanes of exact 32 x 32 -> 64-bit products (vpmuldq), the rest in one vector
  avx512,    // 16 lanes (AVX-512F), the rest through the AVX2 form's lanes
};

// Whether this processor, and the operating system's saving of its
// registers, can run the form. The processor's features are read once, when
// the module is loaded; this and pidControllerStep only look them up.
bool pidKernelFormRuns(PidKernelForm form);

// The form pidControllerStep runs on this processor once a count is wide
// enough for the vector loops.
PidKernelForm pidKernelFormChosen();

// Each form on its own, whatever the processor, for the tests and benchmarks
// that compare them; call one only where pidKernelFormRuns says it runs. Each
// takes every count and q: the vector products serve q = 0 to 32, and other
// fraction lengths take the general path of word-composed products.
void pidControllerStepBaseline(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count);
void pidControllerStepAvx2(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count);
void pidControllerStepAvx512(const PidCoefficients &c, std::int32_t q, const PidArrays &a, std::int32_t count);

}  // namespace korvalin
