/* The replay harness: runs korvalin_pid_step over a golden header's inputs
 * and compares every output and work vector with the block's. C99, no C
 * library: the board gives it a function that writes text. */
#ifndef KORVALIN_REPLAY_H
#define KORVALIN_REPLAY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Writes a NUL-terminated text wherever the board's output goes. */
typedef void (*korvalin_replay_writer)(const char *text);

/* Replays every step and writes one line naming the vectors, then either
 *   PASS checksum 0x........
 * or the first mismatch and the checksum of the replayed values:
 *   MISMATCH step S element E ARRAY expected X got Y
 *   FAIL checksum 0x........
 * ARRAY is y, PREV_OUT, UI_REG3 or UD_REG3; steps and elements count from 0.
 * Returns 0 when every value matches, 1 otherwise. */
int korvalin_replay_run(korvalin_replay_writer write);

/* Replays every step and writes the log that korvalin-sim verify reads: a
 * header step,y0..,prev0..,ui0..,ud0.. and one line of stored integers per
 * step. Returns 0. */
int korvalin_replay_print_log(korvalin_replay_writer write);

#ifdef __cplusplus
}
#endif

#endif
