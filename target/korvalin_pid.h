/* korvalin's controller step in portable C99, for a firmware tree: the
 * block's recurrence and Q-format arithmetic, the same outputs and work
 * vectors bit for bit. No host, no allocation, no floating point in the
 * step, no C library beyond <stddef.h> and <stdint.h>. */
#ifndef KORVALIN_PID_H
#define KORVALIN_PID_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The six dialog parameters as stored integers at the step's fraction
 * length q: each stands for value * 2^-q. out_high wins when out_low is
 * above it. */
typedef struct {
  int32_t kp;       /* proportional gain */
  int32_t ki;       /* integral gain */
  int32_t ksat;     /* saturation-correction gain */
  int32_t kd;       /* derivative gain */
  int32_t out_low;  /* lower output limit */
  int32_t out_high; /* upper output limit */
} korvalin_pid_coefficients;

/* One element's state, the block's three work vectors at that element. */
typedef struct {
  int32_t prev; /* PREV_OUT: the proportional term of the last step */
  int32_t ui;   /* UI_REG3: the integral term, for the next step */
  int32_t ud;   /* UD_REG3: the derivative term of the last step, for the next step */
} korvalin_pid_state;

/* The six dialog parameters as the block converts them at fraction length
 * q: each narrowed to single precision (to nearest), scaled by 2^q,
 * truncated toward zero, its low 32 bits kept (a value of magnitude 2^63 or
 * more after scaling, an infinity or a NaN gives 0). Returns 0, or -1 and
 * leaves *c unchanged when q is outside 1..29. Assumes IEEE single
 * precision and the default rounding mode, as the block does. */
int korvalin_pid_coefficients_from_real(korvalin_pid_coefficients *c, double kp, double ki, double ksat,
                                        double kd, double out_low, double out_high, int q);

/* Every element's state to 0, as the block's start does. */
void korvalin_pid_reset(korvalin_pid_state *state, size_t n);

/* One controller step of elements 0 to n - 1 at fraction length q (any int;
 * the block's range is 1..29), writing y[i] and advancing state[i]. The
 * arrays must not overlap. For each element:
 *   e = r - fb; up = (kp * e) >> q; v = up + ui + ud;
 *   y = v > out_high ? out_high : (v < out_low ? out_low : v);
 *   ui += ((ksat * (y - v)) >> q) + ((ki * up) >> q);
 *   ud = (kd * (up - prev)) >> q; prev = up;
 * with every sum wrapping modulo 2^32 and every product exact, rounded
 * toward minus infinity at q. korvalin_pid_inline.h has the same step as an
 * inline definition, for a q fixed when the firmware is compiled. */
void korvalin_pid_step(const korvalin_pid_coefficients *c, int q, korvalin_pid_state *state, const int32_t *r,
                       const int32_t *fb, int32_t *y, size_t n);

#ifdef __cplusplus
}
#endif

#endif
