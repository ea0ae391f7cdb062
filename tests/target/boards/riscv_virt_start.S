/* Start-up of the replay harness on qemu's RISC-V virt board, loaded into
 * RAM by the emulator: the stack, .bss cleared, main's result reported
 * through semihosting. A trap ends the run through semihosting too. */
  .section .text.start, "ax"
  .globl _start
_start:
  .option push
  .option norelax
  la gp, __global_pointer$
  .option pop
  la sp, __stack_top
  la t0, trap_handler
  csrw mtvec, t0
  la t0, __bss_start
  la t1, __bss_end
1:
  bgeu t0, t1, 2f
  sw zero, 0(t0)
  addi t0, t0, 4
  j 1b
2:
  call main
  call semihosting_exit

  .balign 4
trap_handler:
  la a0, trap_text
  call semihosting_write
  li a0, 3
  call semihosting_exit

  .section .rodata
trap_text:
  .string "FAULT: the processor took a trap\n"
