/* korvalin's controller step with q at run time, its reset, and the
 * conversion of the dialog parameters. */
#include "korvalin_pid.h"

#include <float.h>
#include <stddef.h>
#include <stdint.h>

#include "korvalin_pid_inline.h"

/* The conversion's exactness rests on IEEE single precision: a single
 * times 2^q loses no bits. */
#if FLT_RADIX != 2 || FLT_MANT_DIG != 24 || FLT_MAX_EXP != 128
#error "korvalin_pid_coefficients_from_real needs IEEE single precision"
#endif

/* The fraction lengths the block's dialog conversion serves. */
#define KORVALIN_PID_LOWEST_Q 1
#define KORVALIN_PID_HIGHEST_Q 29

/* The block's conversion of one dialog value, for 1 <= q <= 29.
 * A double of magnitude 2^62 or more narrows to a single of at least 2^62,
 * which scaled by 2^q (q >= 1) reaches 2^63 and gives 0; deciding it first
 * means no value beyond the single range is ever converted to float, which
 * would be undefined. A NaN fails the test too. Below 2^62 the narrowing is
 * the ordinary conversion, to nearest; the scaling by a power of two is
 * exact, and a scaled value below 2^63 in magnitude converts to int64_t by
 * truncation toward zero. Its low 32 bits are kept through unsigned types. */
static int32_t to_q(double value, int q) {
  float narrowed;
  double scaled;
  int64_t whole;
  if (!(value > -0x1p62 && value < 0x1p62)) {
    return 0;
  }
  narrowed = (float)value;
  scaled = (double)narrowed * (double)((uint32_t)1 << q);
  if (!(scaled > -0x1p63 && scaled < 0x1p63)) {
    return 0;
  }
  whole = (int64_t)scaled;
  return korvalin_pid_signed((uint32_t)((uint64_t)whole & 0xFFFFFFFFu));
}

int korvalin_pid_coefficients_from_real(korvalin_pid_coefficients *c, double kp, double ki, double ksat,
                                        double kd, double out_low, double out_high, int q) {
  if (q < KORVALIN_PID_LOWEST_Q || q > KORVALIN_PID_HIGHEST_Q) {
    return -1;
  }
  c->kp = to_q(kp, q);
  c->ki = to_q(ki, q);
  c->ksat = to_q(ksat, q);
  c->kd = to_q(kd, q);
  c->out_low = to_q(out_low, q);
  c->out_high = to_q(out_high, q);
  return 0;
}

void korvalin_pid_reset(korvalin_pid_state *state, size_t n) {
  size_t i;
  for (i = 0; i < n; ++i) {
    state[i].prev = 0;
    state[i].ui = 0;
    state[i].ud = 0;
  }
}

void korvalin_pid_step(const korvalin_pid_coefficients *c, int q, korvalin_pid_state *state, const int32_t *r,
                       const int32_t *fb, int32_t *y, size_t n) {
  korvalin_pid_step_inline(c, q, state, r, fb, y, n);
}
