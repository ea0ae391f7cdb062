/* The replay harness over one golden header, chosen when it is compiled:
 *   cc -DKORVALIN_GOLDEN_HEADER='"my_run.h"' korvalin_replay.c ...
 * With KORVALIN_REPLAY_FIXED_Q defined it replays through the inline step
 * at the header's q fixed at compile time, otherwise through
 * korvalin_pid_step with q at run time. */
#include "korvalin_replay.h"

#include <stddef.h>
#include <stdint.h>

#include "korvalin_pid.h"

#ifndef KORVALIN_GOLDEN_HEADER
/* The value carries its own quotes, since the #include below expands the macro as it stands; an
   override has to bring them too. */
#define KORVALIN_GOLDEN_HEADER "golden.h"
#endif
#include KORVALIN_GOLDEN_HEADER

#if !defined(KORVALIN_GOLDEN_Q) || !defined(KORVALIN_GOLDEN_WIDTH) || !defined(KORVALIN_GOLDEN_STEPS)
#error "the golden header defines KORVALIN_GOLDEN_Q, KORVALIN_GOLDEN_WIDTH and KORVALIN_GOLDEN_STEPS"
#endif
#if KORVALIN_GOLDEN_WIDTH < 1
#error "the golden vectors need at least one element"
#endif

#ifdef KORVALIN_REPLAY_FIXED_Q
#include "korvalin_pid_inline.h"
/* Expands to a whole static function, hence no semicolon. That function has no q parameter, so
   REPLAY_STEP hides the difference and replay_one_step is written once for both builds. */
KORVALIN_PID_DEFINE_STEP_AT_Q(replay_step_at_q, KORVALIN_GOLDEN_Q)
#define REPLAY_STEP(c, state, r, fb, y, n) replay_step_at_q((c), (state), (r), (fb), (y), (n))
#else
#define REPLAY_STEP(c, state, r, fb, y, n) korvalin_pid_step((c), KORVALIN_GOLDEN_Q, (state), (r), (fb), (y), (n))
#endif

/* Columns of a golden row. */
enum { COLUMN_R, COLUMN_FB, COLUMN_Y, COLUMN_PREV, COLUMN_UI, COLUMN_UD };

/* The cast keeps step * WIDTH + i out of int arithmetic, which could overflow where int has 16
   bits. */
#define WIDTH ((size_t)KORVALIN_GOLDEN_WIDTH)
#define STEPS ((unsigned long)KORVALIN_GOLDEN_STEPS)

/* Sized at compile time, so nothing is allocated. Both entry points share these arrays, so they
   must not run at the same time, and each resets the state before its first step. */
static korvalin_pid_state replay_state[KORVALIN_GOLDEN_WIDTH];
static int32_t replay_r[KORVALIN_GOLDEN_WIDTH];
static int32_t replay_fb[KORVALIN_GOLDEN_WIDTH];
static int32_t replay_y[KORVALIN_GOLDEN_WIDTH];

/* Decimal text of an unsigned 32-bit value into text (at least 11 bytes). */
static char *format_unsigned(uint32_t value, char *text) {
  /* Ten digits hold the largest value, 4294967295. They come out lowest first and are copied back
     in reverse. */
  char digits[10];
  size_t count = 0;
  /* The test comes last so that 0 still yields one digit. */
  do {
    digits[count++] = (char)('0' + (int)(value % 10u));
    value /= 10u;
  } while (value != 0u);
  while (count > 0) {
    *text++ = digits[--count];
  }
  *text = '\0';
  /* Points at the terminating NUL, not at the start of the text. */
  return text;
}

/* Decimal text of a signed value; the magnitude through uint32_t, so that
 * INT32_MIN needs no negation of a signed value. */
static void write_signed(korvalin_replay_writer write, int32_t value) {
  /* A sign, ten digits and the NUL, as "-2147483648" needs. */
  char text[12];
  char *digits = text;
  uint32_t magnitude = (uint32_t)value;
  if (value < 0) {
    *digits++ = '-';
    /* For INT32_MIN the word is 0x80000000, and 0 minus it wraps to 2147483648, the right
       magnitude. */
    magnitude = 0u - magnitude;
  }
  format_unsigned(magnitude, digits);
  write(text);
}

static void write_unsigned(korvalin_replay_writer write, unsigned long value) {
  char text[12];
  /* Only the low 32 bits are printed, so step and element numbers must stay below 2^32. */
  format_unsigned((uint32_t)value, text);
  write(text);
}

static void write_hex(korvalin_replay_writer write, uint32_t value) {
  static const char hex[] = "0123456789abcdef";
  char text[11];
  int k;
  text[0] = '0';
  text[1] = 'x';
  for (k = 0; k < 8; ++k) {
    /* The top four bits come first (shift 28 at k = 0, shift 0 at k = 7). Leading zeros are kept,
       so 42 gives 0x0000002a. */
    text[2 + k] = hex[(value >> (28 - 4 * k)) & 0xFu];
  }
  text[10] = '\0';
  write(text);
}

/* FNV-1a over the four bytes of the value, lowest first: the same on every
 * byte order, since the bytes are taken arithmetically. */
static uint32_t checksum_add(uint32_t hash, int32_t value) {
  const uint32_t word = (uint32_t)value;
  int k;
  for (k = 0; k < 4; ++k) {
    hash ^= (word >> (8 * k)) & 0xFFu;
    hash *= (uint32_t)16777619u;
  }
  return hash;
}

/* The golden array's order is fixed here. Its values are copied without conversion, so they must
   already be stored integers at KORVALIN_GOLDEN_Q. */
static korvalin_pid_coefficients golden_coefficients(void) {
  korvalin_pid_coefficients c;
  c.kp = korvalin_golden_coefficients[0];
  c.ki = korvalin_golden_coefficients[1];
  c.ksat = korvalin_golden_coefficients[2];
  c.kd = korvalin_golden_coefficients[3];
  c.out_low = korvalin_golden_coefficients[4];
  c.out_high = korvalin_golden_coefficients[5];
  return c;
}

/* Loads step's inputs from the golden rows and runs the step. */
static void replay_one_step(const korvalin_pid_coefficients *c, unsigned long step) {
  size_t i;
  for (i = 0; i < WIDTH; ++i) {
    replay_r[i] = korvalin_golden_rows[step * WIDTH + i][COLUMN_R];
    replay_fb[i] = korvalin_golden_rows[step * WIDTH + i][COLUMN_FB];
  }
  REPLAY_STEP(c, replay_state, replay_r, replay_fb, replay_y, WIDTH);
}

static void write_vectors_line(korvalin_replay_writer write) {
  write("korvalin replay: q ");
  write_signed(write, KORVALIN_GOLDEN_Q);
  write(", width ");
  write_unsigned(write, (unsigned long)WIDTH);
  write(", steps ");
  write_unsigned(write, STEPS);
#ifdef KORVALIN_REPLAY_FIXED_Q
  write(", q fixed at compile time\n");
#else
  write(", q at run time\n");
#endif
}

static void write_mismatch(korvalin_replay_writer write, unsigned long step, size_t element, const char *array,
                           int32_t expected, int32_t got) {
  write("MISMATCH step ");
  write_unsigned(write, step);
  write(" element ");
  write_unsigned(write, (unsigned long)element);
  write(" ");
  write(array);
  write(" expected ");
  write_signed(write, expected);
  write(" got ");
  write_signed(write, got);
  write("\n");
}

int korvalin_replay_run(korvalin_replay_writer write) {
  /* Same order as got below and as the columns from COLUMN_Y on; one index k serves all three. */
  static const char *const names[4] = {"y", "PREV_OUT", "UI_REG3", "UD_REG3"};
  const korvalin_pid_coefficients c = golden_coefficients();
  /* The FNV-1a starting value for 32 bits. */
  uint32_t hash = (uint32_t)2166136261u;
  int mismatched = 0;
  unsigned long step;
  size_t i;
  int k;
  write_vectors_line(write);
  korvalin_pid_reset(replay_state, WIDTH);
  for (step = 0; step < STEPS; ++step) {
    replay_one_step(&c, step);
    for (i = 0; i < WIDTH; ++i) {
      const int32_t *row = korvalin_golden_rows[step * WIDTH + i];
      const int32_t got[4] = {replay_y[i], replay_state[i].prev, replay_state[i].ui, replay_state[i].ud};
      for (k = 0; k < 4; ++k) {
        /* Hashing goes on after a mismatch, so the checksum always covers the whole replay; only
           the first mismatch is written. */
        hash = checksum_add(hash, got[k]);
        if (!mismatched && got[k] != row[COLUMN_Y + k]) {
          write_mismatch(write, step, i, names[k], row[COLUMN_Y + k], got[k]);
          mismatched = 1;
        }
      }
    }
  }
  write(mismatched ? "FAIL checksum " : "PASS checksum ");
  write_hex(write, hash);
  write("\n");
  return mismatched;
}

/* Columns are grouped by array, not by element: width 2 gives step,y0,y1,prev0,prev1 and so on.
   The loops in korvalin_replay_print_log must keep this order. */
static void write_log_header(korvalin_replay_writer write) {
  static const char *const prefixes[4] = {",y", ",prev", ",ui", ",ud"};
  size_t i;
  int k;
  write("step");
  for (k = 0; k < 4; ++k) {
    for (i = 0; i < WIDTH; ++i) {
      write(prefixes[k]);
      write_unsigned(write, (unsigned long)i);
    }
  }
  write("\n");
}

int korvalin_replay_print_log(korvalin_replay_writer write) {
  const korvalin_pid_coefficients c = golden_coefficients();
  unsigned long step;
  size_t i;
  write_log_header(write);
  /* Clears what an earlier replay left in the shared state; otherwise the first step would start
     from its last values. */
  korvalin_pid_reset(replay_state, WIDTH);
  for (step = 0; step < STEPS; ++step) {
    replay_one_step(&c, step);
    write_unsigned(write, step);
    for (i = 0; i < WIDTH; ++i) {
      write(",");
      write_signed(write, replay_y[i]);
    }
    /* The state is read after the step, so each line holds the values that the next step starts
       from. */
    for (i = 0; i < WIDTH; ++i) {
      write(",");
      write_signed(write, replay_state[i].prev);
    }
    for (i = 0; i < WIDTH; ++i) {
      write(",");
      write_signed(write, replay_state[i].ui);
    }
    for (i = 0; i < WIDTH; ++i) {
      write(",");
      write_signed(write, replay_state[i].ud);
    }
    write("\n");
  }
  return 0;
}
