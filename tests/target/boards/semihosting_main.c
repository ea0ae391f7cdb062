/* The replay harness's main on a board whose console is semihosting. */
#include "korvalin_replay.h"
#include "semihosting.h"

int main(void);

int main(void) { return korvalin_replay_run(semihosting_write); }
