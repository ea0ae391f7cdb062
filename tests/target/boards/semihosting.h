/* The two semihosting calls the replay on an emulator needs: text to the
 * host's console and the end of the run with a status. */
#ifndef KORVALIN_SEMIHOSTING_H
#define KORVALIN_SEMIHOSTING_H

void semihosting_write(const char *text);
/* Ends the run: the emulator exits 0 for status 0, non-zero otherwise. */
void semihosting_exit(int status) __attribute__((noreturn));

#endif
