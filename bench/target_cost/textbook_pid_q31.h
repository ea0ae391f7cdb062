/* A three-coefficient q31 PID as textbooks describe it, for comparison of
 * cost beside korvalin's step: y[n] = y[n-1] + A0 e[n] + A1 e[n-1] + A2 e[n-2]
 * with A0 = Kp + Ki + Kd, A1 = -Kp - 2 Kd, A2 = Kd in q31, the three
 * products summed in 64 bits and taken back to q31 by a shift of 31. It has
 * no output limit and no anti-windup. Wrapping, not saturating, and through
 * unsigned types, so that it is defined C. */
#ifndef KORVALIN_TEXTBOOK_PID_Q31_H
#define KORVALIN_TEXTBOOK_PID_Q31_H

#include <stddef.h>
#include <stdint.h>

typedef struct {
  int32_t a0, a1, a2;
} textbook_pid_q31_coefficients;

typedef struct {
  int32_t e1, e2, y1; /* e[n-1], e[n-2], y[n-1] */
} textbook_pid_q31_state;

void textbook_pid_q31_step(const textbook_pid_q31_coefficients *c, textbook_pid_q31_state *state,
                           const int32_t *r, const int32_t *fb, int32_t *y, size_t n);

#endif
