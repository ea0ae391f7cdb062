/* korvalin's controller step as an inline definition: called with a q that
 * is a constant where the firmware is compiled, the compiler folds q into
 * the shifts, and each product costs a 32 x 32 -> 64-bit multiply and two
 * shifts; korvalin_pid_step is this definition with q at run time.
 *
 *   KORVALIN_PID_DEFINE_STEP_AT_Q(pid_step_q24, 24)
 *   ...
 *   pid_step_q24(&c, state, r, fb, y, n);
 *
 * Why every step is exact, in C99 on any processor, whatever the width of
 * int (16 bits on AVR):
 * - Sums and differences are formed on uint32_t, whose arithmetic wraps
 *   modulo 2^32 by definition; a signed int32_t sum could overflow, which is
 *   undefined. Each result is stored in a uint32_t before it is used again,
 *   so a platform whose int is wider than 32 bits reduces it as well.
 * - Converting a negative int32_t to uint32_t is defined (modulo 2^32). The
 *   way back, uint32_t to int32_t, is implementation-defined for words above
 *   INT32_MAX, so korvalin_pid_signed builds the negative value by a
 *   subtraction that cannot overflow; compilers emit no instruction for it.
 * - The product of two int32_t values fits int64_t exactly (|P| <= 2^62).
 *   Its floor at q, floor(P / 2^q), is bits q to q + 31 of P's 64-bit two's
 *   complement pattern. They are taken from the pattern as uint64_t, by
 *   logical shifts only: a right shift of a negative value is
 *   implementation-defined in C99, and C's division truncates toward zero,
 *   where the block rounds toward minus infinity (-1 * 2^-24 at q = 24 is
 *   -1, not 0).
 * - For 1 <= q <= 31 those bits are the low word shifted right by q joined
 *   with the high word shifted left by 32 - q; no shift count reaches 32.
 *   Any other q takes the general form, which gives the block's product for
 *   every q: the low word of P shifted left by -q for q < 0 (0 from
 *   q <= -32), the low word of P at q = 0, the sign fill of P above bit 63
 *   for 33 <= q <= 63, and the sign of P (0 or -1) from q = 64.
 * - The limit compares signed values, upper limit first, both strictly: a
 *   sum equal to a limit passes unchanged, and out_high wins when out_low
 *   is above it. */
#ifndef KORVALIN_PID_INLINE_H
#define KORVALIN_PID_INLINE_H

#include <stddef.h>
#include <stdint.h>

#include "korvalin_pid.h"

/* Inlined even at -Os, so that a constant q reaches the shifts. */
#if defined(__GNUC__)
#define KORVALIN_PID_INLINE static inline __attribute__((always_inline))
#else
#define KORVALIN_PID_INLINE static inline
#endif

/* The word read as a two's-complement signed value. */
KORVALIN_PID_INLINE int32_t korvalin_pid_signed(uint32_t word) {
  if (word <= (uint32_t)INT32_MAX) {
    return (int32_t)word;
  }
  /* word - 2^31 is in 0..INT32_MAX; subtracting 2^31 again stays in range. */
  return (int32_t)(word - (uint32_t)0x80000000u) - INT32_MAX - 1;
}

/* The exact product's 64-bit two's-complement pattern. */
KORVALIN_PID_INLINE uint64_t korvalin_pid_product_bits(int32_t gain, uint32_t term) {
  return (uint64_t)((int64_t)gain * (int64_t)korvalin_pid_signed(term));
}

/* Bits q to q + 31 of the product for 1 <= q <= 31. */
KORVALIN_PID_INLINE uint32_t korvalin_pid_product_within_word(int32_t gain, uint32_t term, int q) {
  const uint64_t bits = korvalin_pid_product_bits(gain, term);
  const uint32_t low = (uint32_t)bits;
  const uint32_t high = (uint32_t)(bits >> 32);
  return (low >> q) | (high << (32 - q));
}

/* floor(P / 2^q) modulo 2^32 for every q, as the block's product gives it. */
KORVALIN_PID_INLINE uint32_t korvalin_pid_product_any_q(int32_t gain, uint32_t term, int q) {
  const uint64_t bits = korvalin_pid_product_bits(gain, term);
  const uint64_t fill = (bits >> 63) != 0 ? ~(uint64_t)0 : (uint64_t)0;
  if (q <= -32) {
    return 0;
  }
  if (q < 0) {
    return (uint32_t)(bits << -q);
  }
  if (q == 0) {
    return (uint32_t)bits;
  }
  if (q >= 64) {
    return (uint32_t)fill;
  }
  return (uint32_t)((bits >> q) | (fill << (64 - q)));
}

/* The product at q; within_word is a constant at every call, so one form remains. */
KORVALIN_PID_INLINE uint32_t korvalin_pid_product(int32_t gain, uint32_t term, int q, int within_word) {
  return within_word ? korvalin_pid_product_within_word(gain, term, q) : korvalin_pid_product_any_q(gain, term, q);
}

/* One element's step; writes y, then ui, ud and prev, as the block does. */
KORVALIN_PID_INLINE void korvalin_pid_step_element(const korvalin_pid_coefficients *k, int q, int within_word,
                                                   korvalin_pid_state *s, int32_t r, int32_t fb, int32_t *y) {
  const uint32_t up = korvalin_pid_product(k->kp, (uint32_t)r - (uint32_t)fb, q, within_word);
  const uint32_t ui = (uint32_t)s->ui;
  const uint32_t sum = up + ui + (uint32_t)s->ud;
  const int32_t v = korvalin_pid_signed(sum);
  const int32_t out = v > k->out_high ? k->out_high : (v < k->out_low ? k->out_low : v);
  const uint32_t correction = korvalin_pid_product(k->ksat, (uint32_t)out - sum, q, within_word);
  const uint32_t integral = correction + korvalin_pid_product(k->ki, up, q, within_word);
  const uint32_t derivative = korvalin_pid_product(k->kd, up - (uint32_t)s->prev, q, within_word);
  *y = out;
  s->ui = korvalin_pid_signed(ui + integral);
  s->ud = korvalin_pid_signed(derivative);
  s->prev = korvalin_pid_signed(up);
}

/* korvalin_pid_step as an inline definition. The coefficients are copied
 * once, so that no store to y can make the compiler read them again. */
KORVALIN_PID_INLINE void korvalin_pid_step_inline(const korvalin_pid_coefficients *c, int q,
                                                  korvalin_pid_state *state, const int32_t *r, const int32_t *fb,
                                                  int32_t *y, size_t n) {
  const korvalin_pid_coefficients k = *c;
  size_t i;
  if (q >= 1 && q <= 31) {
    for (i = 0; i < n; ++i) {
      korvalin_pid_step_element(&k, q, 1, &state[i], r[i], fb[i], &y[i]);
    }
  } else {
    for (i = 0; i < n; ++i) {
      korvalin_pid_step_element(&k, q, 0, &state[i], r[i], fb[i], &y[i]);
    }
  }
}

/* Defines static void NAME(c, state, r, fb, y, n): the step at the fixed
 * fraction length Q. */
#define KORVALIN_PID_DEFINE_STEP_AT_Q(NAME, Q)                                                               \
  static void NAME(const korvalin_pid_coefficients *c, korvalin_pid_state *state, const int32_t *r,          \
                   const int32_t *fb, int32_t *y, size_t n) {                                                \
    korvalin_pid_step_inline(c, (Q), state, r, fb, y, n);                                                    \
  }

#endif
