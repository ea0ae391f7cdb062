/* The cost run on an emulated Cortex-M: one of korvalin's step with q at
 * run time (COST_FORM 0), the inline step with q fixed at compile time (1)
 * and the textbook q31 PID (2), over STEPS steps of WIDTH elements. The
 * script counts the instructions executed inside the step function and the
 * compiler's helpers it calls (the 64-bit multiply on a Cortex-M0); the
 * step is kept out of line, so that the count is its own. */
#include <stdint.h>

#include "korvalin_pid.h"
#include "korvalin_pid_inline.h"
#include "semihosting.h"
#include "textbook_pid_q31.h"

#ifndef WIDTH
#define WIDTH 16
#endif
#ifndef STEPS
#define STEPS 50
#endif

int main(void);
void korvalin_pid_step_q24(const korvalin_pid_coefficients *c, korvalin_pid_state *state, const int32_t *r,
                           const int32_t *fb, int32_t *y, size_t n);

__attribute__((noinline)) void korvalin_pid_step_q24(const korvalin_pid_coefficients *c, korvalin_pid_state *state,
                                                     const int32_t *r, const int32_t *fb, int32_t *y, size_t n) {
  korvalin_pid_step_inline(c, 24, state, r, fb, y, n);
}

static int32_t r[WIDTH], fb[WIDTH], y[WIDTH];
static volatile uint32_t sink;

#if COST_FORM == 0 || COST_FORM == 1
/* Kp 1.5, Ki 0.1, Ksat 0.05, Kd 0.25, limits -2 and 2 at q = 24. */
static const korvalin_pid_coefficients coefficients = {25165824, 1677722, 838861, 4194304, -33554432, 33554432};
static korvalin_pid_state state[WIDTH];
static void reset(void) { korvalin_pid_reset(state, WIDTH); }
#if COST_FORM == 0
static void step(void) { korvalin_pid_step(&coefficients, 24, state, r, fb, y, WIDTH); }
#else
static void step(void) { korvalin_pid_step_q24(&coefficients, state, r, fb, y, WIDTH); }
#endif
#else
/* A0 0.65, A1 -0.6, A2 0.05 in q31. */
static const textbook_pid_q31_coefficients coefficients = {1395864371, -1288490189, 107374182};
static textbook_pid_q31_state state[WIDTH];
static void reset(void) {}
static void step(void) { textbook_pid_q31_step(&coefficients, state, r, fb, y, WIDTH); }
#endif

/* A linear congruential sequence: inputs near +-2.0 at q = 24. */
static uint32_t next_input(uint32_t *seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return (*seed >> 6) - (uint32_t)0x02000000u;
}

int main(void) {
  uint32_t seed = 1;
  unsigned n;
  size_t i;
  reset();
  for (n = 0; n < STEPS; ++n) {
    for (i = 0; i < WIDTH; ++i) {
      r[i] = korvalin_pid_signed(next_input(&seed));
      fb[i] = korvalin_pid_signed(next_input(&seed));
    }
    step();
    sink ^= (uint32_t)y[0];
  }
  semihosting_write("cost run done\n");
  return 0;
}
