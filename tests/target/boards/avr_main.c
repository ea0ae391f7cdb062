/* The replay harness on an AVR under simavr: text to USART0, which simavr
 * prints, and the end of the run by sleeping with interrupts off, which
 * makes simavr stop. simavr's exit status does not carry main's result, so
 * the run passes only on the PASS line. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>

#include "korvalin_replay.h"

static void usart_write(const char *text) {
  for (; *text != '\0'; ++text) {
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = (unsigned char)*text;
  }
}

int main(void) {
  UCSR0B = (unsigned char)(1u << TXEN0);
  (void)korvalin_replay_run(usart_write);
  /* Wait for the last byte to leave before stopping. */
  loop_until_bit_is_set(UCSR0A, TXC0);
  cli();
  sleep_enable();
  sleep_cpu();
  for (;;) {
  }
}
