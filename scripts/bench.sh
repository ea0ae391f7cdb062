#!/usr/bin/env bash
# Runs build/korvalin-bench (KORVALIN_BUILD_DIR overrides the folder) pinned
# to one processor, with repetitions interleaved at random, then prints each
# figure's median and spread and judges every target as a ratio between two
# benchmarks of the same run. Arguments go to the benchmark program after
# the defaults below, so they override them.
#   KORVALIN_BENCH_CPU   the processor to pin to (default: the least busy
#                        one over half a second)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KORVALIN_BUILD_DIR:-$ROOT/build}"
BENCH="$BUILD/korvalin-bench"

if [ ! -x "$BENCH" ]; then
  echo "bench: $BENCH not found; build first (./dev build)" >&2
  exit 2
fi

# The processor whose idle time grew most over half a second, among those
# this script may run on.
least_busy_cpu() {
  local allowed
  allowed="$(taskset -pc $$ | sed 's/.*: //')"
  python3 - "$allowed" <<'EOF'
import sys, time
def allowed(cpu_list):
    cpus = set()
    for part in cpu_list.split(","):
        a, _, b = part.partition("-")
        cpus.update(range(int(a), int(b or a) + 1))
    return cpus
def idle():
    out = {}
    with open("/proc/stat") as f:
        for line in f:
            name, *fields = line.split()
            if name.startswith("cpu") and name != "cpu":
                out[int(name[3:])] = int(fields[3]) + int(fields[4])
    return out
cpus = allowed(sys.argv[1])
first = idle(); time.sleep(0.5); second = idle()
print(max(sorted(cpus & first.keys()), key=lambda c: second[c] - first[c]))
EOF
}

CPU="${KORVALIN_BENCH_CPU:-$(least_busy_cpu)}"
RESULTS="$(mktemp --suffix=.json)"
trap 'rm -f "$RESULTS"' EXIT

echo "bench: pinned to processor $CPU; load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors" >&2
taskset -c "$CPU" "$BENCH" --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.05 --benchmark_display_aggregates_only=true \
  --benchmark_out="$RESULTS" --benchmark_out_format=json "$@"

python3 "$ROOT/bench/bench_table.py" "$RESULTS" "$CPU"
