/* MPS2 AN385 (Cortex-M3) and AN386 (Cortex-M4F): 4 MiB of code memory at 0,
 * 4 MiB of data memory at 0x20000000. */
MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 4M
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 4M
}
INCLUDE cortex_m_sections.ld
