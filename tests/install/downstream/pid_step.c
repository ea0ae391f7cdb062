/* Uses the installed korvalin/korvalin_pid.h: the two-element example at
 * q = 24 for three steps, printing the outputs that the install test
 * compares with the block's. */
#include <stdio.h>

#include "korvalin/korvalin_pid.h"

int main(void) {
  static const int32_t r[2] = {16777216, 50331648};
  static const int32_t fb[2] = {4194304, 0};
  korvalin_pid_coefficients c;
  korvalin_pid_state state[2];
  int32_t y[2];
  int step;
  if (korvalin_pid_coefficients_from_real(&c, 0.5, 0.25, 0.125, 0.0625, -1.0, 1.0, 24) != 0) {
    return 1;
  }
  korvalin_pid_reset(state, 2);
  for (step = 0; step < 3; ++step) {
    korvalin_pid_step(&c, 24, state, r, fb, y, 2);
    printf("%ld %ld %ld\n", (long)y[0], (long)y[1], (long)state[1].ui);
  }
  return 0;
}
