#!/usr/bin/env bash
# Instructions per step and per element of the kernel (dispatched, and its
# AVX2 and baseline forms), the reference step, mdlOutputs and the engine's
# step, counted by callgrind: unlike the timings they repeat exactly from run
# to run. Each benchmark runs briefly under valgrind; only the calls made from
# the benchmark's own function are counted. Valgrind's processor has no
# AVX-512, so the dispatched kernel runs its AVX2 form here, and the AVX-512
# form is not counted: Intel's Software Development Emulator, which could
# count it, is not packaged in Debian.
# Usage: bench/instruction_counts.sh [BUILD_DIR]   (default: build/)
# KORVALIN_COUNT_JOBS: valgrind runs at a time (default 4).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
BENCH="$BUILD/korvalin-bench"
command -v valgrind >/dev/null || { echo "instruction_counts: valgrind not found" >&2; exit 2; }
[ -x "$BENCH" ] || { echo "instruction_counts: $BENCH not found" >&2; exit 2; }

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

# benchmark, its width, the benchmark's function (a pattern for callgrind),
# and the function whose calls it times.
CASES=(
  "kernel/1|1|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/2|2|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/3|3|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/4|4|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/7|7|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/8|8|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/9|9|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/15|15|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/16|16|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/17|17|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/64|64|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel/4096|4096|*formBenchmark<0ul>*|korvalin::bench::(anonymous namespace)::stepDispatched("
  "kernel_avx2/8|8|*formBenchmark<2ul>*|korvalin::bench::(anonymous namespace)::stepAvx2("
  "kernel_avx2/4096|4096|*formBenchmark<2ul>*|korvalin::bench::(anonymous namespace)::stepAvx2("
  "kernel_baseline/4096|4096|*formBenchmark<3ul>*|korvalin::bench::(anonymous namespace)::stepBaseline("
  "reference/1|1|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/2|2|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/3|3|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/4|4|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/7|7|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/8|8|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/9|9|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/15|15|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/16|16|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/17|17|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/64|64|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "reference/4096|4096|*referenceBenchmark*|korvalin::bench::(anonymous namespace)::stepReference("
  "outputs/1|1|korvalin::bench::(anonymous namespace)::outputsBenchmark*|korvalin::mdlOutputs("
  "outputs/4096|4096|korvalin::bench::(anonymous namespace)::outputsBenchmark*|korvalin::mdlOutputs("
  "engine/direct/1|1|korvalin::bench::(anonymous namespace)::engineBenchmark*|korvalin::engine::Model::step("
  "engine/flags/1|1|korvalin::bench::(anonymous namespace)::engineBenchmark*|korvalin::engine::Model::step("
)

# One valgrind run per case, a few at a time; the table in the cases' order.
count_case() {
  local name="$1" width="$2" caller="$3" callee="$4"
  local out="$SCRATCH/${name//\//_}.out"
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no --toggle-collect="$caller" \
    "$BENCH" --benchmark_filter="^${name}\$" --benchmark_min_time=0.01 >/dev/null 2>&1
  callgrind_annotate --tree=calling --inclusive=yes "$out" 2>/dev/null |
    python3 -c '
import re, sys
name, width, callee = sys.argv[1], int(sys.argv[2]), sys.argv[3]
cost = calls = 0
for line in sys.stdin:
    m = re.match(r"\s*([\d,]+) .*>\s+(.*)\((\d[\d,]*)x\)", line)
    if m and callee in m.group(2):
        cost += int(m.group(1).replace(",", ""))
        calls += int(m.group(3).replace(",", ""))
if calls == 0:
    print(name.ljust(18), "no calls counted".rjust(14))
else:
    print(f"{name:<18} {cost / calls:14.1f} {cost / calls / width:14.2f}")
' "$name" "$width" "$callee" >"$out.row"
}

PARALLEL="${KORVALIN_COUNT_JOBS:-4}"
for entry in "${CASES[@]}"; do
  IFS='|' read -r name width caller callee <<<"$entry"
  while [ "$(jobs -rp | wc -l)" -ge "$PARALLEL" ]; do wait -n; done
  count_case "$name" "$width" "$caller" "$callee" &
done
wait

printf '%-18s %14s %14s\n' benchmark "instr/step" "instr/element"
for entry in "${CASES[@]}"; do
  IFS='|' read -r name _ <<<"$entry"
  cat "$SCRATCH/${name//\//_}.out.row"
done
echo "kernel_avx512: not counted; valgrind's processor has no AVX-512 and no other counter of it is packaged in Debian"
