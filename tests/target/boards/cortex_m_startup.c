/* Start-up of the replay harness on an emulated Cortex-M: the vector table,
 * .data copied from flash and .bss cleared, the FPU enabled on a core that
 * has one, main's result reported through semihosting. A fault ends the
 * run through semihosting too, so that a fault is a failed run at once and
 * never a hang until the timeout. */
#include <stdint.h>

#include "semihosting.h"

extern uint32_t __stack_top;
extern uint32_t __data_load, __data_start, __data_end, __bss_start, __bss_end;

int main(void);
void reset_handler(void);
void fault_handler(void);

void fault_handler(void) {
  semihosting_write("FAULT: the processor took an exception\n");
  semihosting_exit(3);
}

void reset_handler(void) {
  const uint32_t *from = &__data_load;
  uint32_t *to;
  for (to = &__data_start; to < &__data_end; ++to) {
    *to = *from++;
  }
  for (to = &__bss_start; to < &__bss_end; ++to) {
    *to = 0;
  }
#if defined(__ARM_FP)
  /* CPACR: full access to coprocessors 10 and 11, the FPU. */
  *(volatile uint32_t *)0xE000ED88u |= (uint32_t)0xFu << 20;
  __asm__ volatile("dsb\n\tisb" ::: "memory");
#endif
  semihosting_exit(main());
}

/* The initial stack pointer, reset, and every fault and interrupt the run
 * could take (NMI, HardFault, MemManage, BusFault, UsageFault, SVCall,
 * DebugMonitor, PendSV, SysTick). */
typedef void (*vector)(void);
__attribute__((section(".vectors"), used)) static const vector vector_table[16] = {
    (vector)(uintptr_t)&__stack_top, reset_handler, fault_handler, fault_handler,
    fault_handler,                   fault_handler, fault_handler, 0,
    0,                               0,             0,             fault_handler,
    fault_handler,                   0,             fault_handler, fault_handler,
};
