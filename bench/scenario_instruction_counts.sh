#!/usr/bin/env bash
# Instructions per step of what surrounds the block in a closed loop (one
# element: the sensor's measurement and the process's advance), for every
# kind of plant, dead time, noise, the converter and disturbances, counted by
# callgrind: only the calls of stepProcess made from the benchmark's own
# function are counted, so they repeat exactly from run to run.
# Usage: bench/scenario_instruction_counts.sh [BUILD_DIR]   (default: build/)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
BENCH="$BUILD/korvalin-bench"
command -v valgrind >/dev/null || { echo "scenario_instruction_counts: valgrind not found" >&2; exit 2; }
[ -x "$BENCH" ] || { echo "scenario_instruction_counts: $BENCH not found" >&2; exit 2; }

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

CASES=(first-order second-order tf-order-2 tf-order-10 ctf-order-2 ctf-order-10 first-order-delay-20
       gaussian-noise uniform-noise adc-12-bits step-and-sine-disturbance)

printf '%-28s %14s\n' "scenario/..." "instr/step"
for name in "${CASES[@]}"; do
  out="$SCRATCH/$name.out"
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect='korvalin::bench::(anonymous namespace)::scenarioBenchmark*' \
    "$BENCH" --benchmark_filter="^scenario/${name}\$" --benchmark_min_time=0.01 >/dev/null 2>&1
  callgrind_annotate --tree=calling --inclusive=yes "$out" 2>/dev/null |
    python3 -c '
import re, sys
name = sys.argv[1]
cost = calls = 0
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) .*>\s+(.*)\((\d[\d,]*)x\)", line)
    if m and "stepProcess(" in m.group(2):
        cost += int(m.group(1).replace(",", ""))
        calls += int(m.group(3).replace(",", ""))
none = "no calls counted"
print(f"{name:<28} {cost / calls:14.1f}" if calls else f"{name:<28} {none:>14}")
' "$name"
done
