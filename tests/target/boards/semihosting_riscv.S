/* Semihosting on RISC-V: the operation in a0, its argument in a1, and the
 * three uncompressed instructions slli zero / ebreak / srai zero that mark
 * the call, within one page. */
  .option push
  .option norvc
  .text

  .balign 16
semihosting_call:
  slli zero, zero, 0x1f
  ebreak
  srai zero, zero, 7
  ret

  /* semihosting_write(text): SYS_WRITE0 */
  .globl semihosting_write
  .balign 4
semihosting_write:
  mv a1, a0
  li a0, 0x04
  j semihosting_call

  /* semihosting_exit(status): SYS_EXIT, the reason itself as the argument
   * on a 32-bit core; qemu exits 0 for an application exit, 1 otherwise. */
  .globl semihosting_exit
  .balign 4
semihosting_exit:
  li a1, 0x20026
  beqz a0, 1f
  li a1, 0x20023
1:
  li a0, 0x18
  call semihosting_call
2:
  j 2b
  .option pop
