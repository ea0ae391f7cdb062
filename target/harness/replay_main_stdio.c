/* The replay harness as a program for a host or a board with stdio:
 * exit status 0 on PASS, 1 on a mismatch. With the argument --log it
 * prints the replay as the log korvalin-sim verify reads. */
#include <stdio.h>
#include <string.h>

#include "korvalin_replay.h"

static void write_stdout(const char *text) { fputs(text, stdout); }

int main(int argc, char **argv) {
  int status;
  if (argc > 1 && strcmp(argv[1], "--log") == 0) {
    status = korvalin_replay_print_log(write_stdout);
  } else {
    status = korvalin_replay_run(write_stdout);
  }
  return fflush(stdout) == 0 ? status : 2;
}
