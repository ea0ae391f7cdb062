/* Semihosting on Arm M-profile: BKPT 0xAB with the operation in r0 and its
 * argument in r1. */
#include <stdint.h>

#include "semihosting.h"

#define SYS_WRITE0 0x04
#define SYS_EXIT 0x18
#define ADP_STOPPED_APPLICATION_EXIT 0x20026u
#define ADP_STOPPED_RUN_TIME_ERROR 0x20023u

static uintptr_t semihosting_call(uintptr_t operation, uintptr_t argument) {
  register uintptr_t r0 __asm__("r0") = operation;
  register uintptr_t r1 __asm__("r1") = argument;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

void semihosting_write(const char *text) { (void)semihosting_call(SYS_WRITE0, (uintptr_t)text); }

/* On 32-bit Arm the exit reason is the argument itself; qemu exits 0 for
 * an application exit and 1 for any other reason. */
void semihosting_exit(int status) {
  (void)semihosting_call(SYS_EXIT, status == 0 ? ADP_STOPPED_APPLICATION_EXIT : ADP_STOPPED_RUN_TIME_ERROR);
  for (;;) {
  }
}
