#!/usr/bin/env bash
# The cost of the portable C step on emulated Cortex-M4, M3 and M0: code size
# in bytes of each step function and instructions executed per element-step,
# at -O2 and -Os (the size of the function alone, without the compiler's
# helpers it calls), for korvalin's step with q at run time, the inline step
# with q fixed at compile time (q = 24), and a textbook three-coefficient
# q31 PID (no output limit, no anti-windup) in the same program.
#
# qemu runs the program with -icount shift=0 and one instruction per
# translation block, and logs every block it executes; the instructions
# inside a function are the log's lines naming it. These are instructions
# executed, not processor cycles: qemu models no pipeline, no flash wait
# states and no multiply latency.
#
#   bench/target_cost.sh [WIDTH [STEPS]]    (default 16 elements, 50 steps)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WIDTH="${1:-16}"
STEPS="${2:-50}"
for tool in arm-none-eabi-gcc arm-none-eabi-nm qemu-system-arm; do
  command -v "$tool" >/dev/null || {
    echo "target_cost: $tool not found (Debian packages gcc-arm-none-eabi libnewlib-arm-none-eabi qemu-system-arm)" >&2
    exit 2
  }
done
BOARDS="$ROOT/tests/target/boards"
COST="$ROOT/bench/target_cost"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

# core, gcc's -mcpu, the machine, the linker script
CORES=("M4 cortex-m4 mps2-an386 mps2.ld" "M3 cortex-m3 mps2-an385 mps2.ld" "M0 cortex-m0 microbit microbit.ld")
FUNCTIONS=(korvalin_pid_step korvalin_pid_step_q24 textbook_pid_q31_step)
LABELS=("korvalin, q at run time" "korvalin, q fixed (24)" "textbook q31 PID")

elements=$((WIDTH * STEPS))
printf 'Instructions per element-step (width %d, %d steps) and code size in bytes; qemu %s\n\n' \
  "$WIDTH" "$STEPS" "$(qemu-system-arm --version | head -1 | sed 's/.*version //')"
printf '| core | opt | %s | %s | %s |\n' "${LABELS[@]}"
printf '|---|---|---|---|---|\n'
for core in "${CORES[@]}"; do
  read -r name cpu machine script <<<"$core"
  for opt in -O2 -Os; do
    cells=()
    for form in 0 1 2; do
      function="${FUNCTIONS[$form]}"
      elf="$SCRATCH/cost-$name$opt-$form.elf"
      arm-none-eabi-gcc -std=c99 -Wall -Wextra -pedantic -Werror "$opt" -mcpu="$cpu" -mthumb -ffreestanding \
        -nostdlib -DCOST_FORM="$form" -DWIDTH="$WIDTH" -DSTEPS="$STEPS" -I"$ROOT/target" -I"$BOARDS" -I"$COST" \
        -L"$BOARDS" -T"$BOARDS/$script" "$ROOT/target/korvalin_pid.c" "$COST/textbook_pid_q31.c" \
        "$COST/cost_main.c" "$BOARDS/cortex_m_startup.c" "$BOARDS/semihosting_arm.c" -lgcc -o "$elf"
      trace="$SCRATCH/trace-$name$opt-$form.log"
      timeout 120 qemu-system-arm -M "$machine" -nographic -monitor none -serial none \
        -semihosting-config enable=on,target=native -icount shift=0 -singlestep -d nochain,exec -D "$trace" \
        -kernel "$elf" >"$SCRATCH/run.log" 2>&1 || { cat "$SCRATCH/run.log" >&2; exit 1; }
      grep -q "cost run done" "$SCRATCH/run.log" || { cat "$SCRATCH/run.log" >&2; exit 1; }
      # The step's own instructions and those of the compiler's helpers (__aeabi_lmul, ...).
      count="$(grep -cE "\] ($function|__[a-z_0-9]+)\$" "$trace" || true)"
      size="$((16#$(arm-none-eabi-nm -S "$elf" | awk -v f="$function" '$4 == f { print $2 }')))"
      cells+=("$(awk -v c="$count" -v n="$elements" 'BEGIN { printf "%.1f", c / n }') instr, $size B")
    done
    printf '| %s | %s | %s | %s | %s |\n' "$name" "$opt" "${cells[@]}"
  done
done
