#include "textbook_pid_q31.h"

static int32_t signed_word(uint32_t word) {
  return word <= (uint32_t)INT32_MAX ? (int32_t)word : (int32_t)(word - (uint32_t)0x80000000u) - INT32_MAX - 1;
}

void textbook_pid_q31_step(const textbook_pid_q31_coefficients *c, textbook_pid_q31_state *state,
                           const int32_t *r, const int32_t *fb, int32_t *y, size_t n) {
  const textbook_pid_q31_coefficients k = *c;
  size_t i;
  for (i = 0; i < n; ++i) {
    textbook_pid_q31_state *s = &state[i];
    const int32_t e = signed_word((uint32_t)r[i] - (uint32_t)fb[i]);
    const uint64_t sum = (uint64_t)((int64_t)k.a0 * e) + (uint64_t)((int64_t)k.a1 * s->e1) +
                         (uint64_t)((int64_t)k.a2 * s->e2);
    const int32_t out = signed_word((uint32_t)s->y1 + (uint32_t)(sum >> 31));
    y[i] = out;
    s->e2 = s->e1;
    s->e1 = e;
    s->y1 = out;
  }
}
