#!/usr/bin/env bash
# Runs build/korvalin-bench (KORVALIN_BUILD_DIR overrides the folder) with any
# arguments given, then prints every figure beside the reference step measured
# in the same run, its ratio to it, and the target it is held to.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${KORVALIN_BUILD_DIR:-$ROOT/build}"
BENCH="$BUILD/korvalin-bench"

if [ ! -x "$BENCH" ]; then
  echo "bench: $BENCH not found; build first (./dev build)" >&2
  exit 2
fi

RESULTS="$(mktemp --suffix=.json)"
trap 'rm -f "$RESULTS"' EXIT

"$BENCH" --benchmark_out="$RESULTS" --benchmark_out_format=json "$@"

python3 - "$RESULTS" <<'EOF'
# The table: figures from the JSON results, ratios to reference/<width>.
import json
import re
import sys
from collections import defaultdict

with open(sys.argv[1]) as f:
    results = json.load(f)

# One entry per benchmark: the median over repetitions when there are any,
# otherwise the mean of its runs.
runs = defaultdict(list)
medians = {}
skipped = {}
for b in results["benchmarks"]:
    name = b.get("run_name", b["name"])
    if b.get("run_type") == "aggregate":
        if b.get("aggregate_name") == "median":
            medians[name] = b
    elif b.get("error_occurred"):
        skipped[name] = b.get("error_message", "skipped")
    else:
        runs[name].append(b)


def figures(name):
    if name in medians:
        return medians[name]
    entries = runs.get(name)
    if not entries:
        return None
    merged = dict(entries[0])
    for key, value in entries[0].items():
        if isinstance(value, (int, float)) and not isinstance(value, bool):
            merged[key] = sum(e[key] for e in entries) / len(entries)
    return merged


def base_name(name):
    # "memory/engine/direct/1/iterations:1" and similar suffixes name the same benchmark.
    return re.sub(r"(/(iterations|real_time|manual_time|min_time|repeats)(:[^/]*)?)+$", "", name)


names = []
for n in list(runs) + list(medians):
    if n not in names:
        names.append(n)
# A fixed order whatever order the runs took (--benchmark_enable_random_interleaving).
KINDS = ["kernel", "kernel_avx512", "kernel_avx2", "kernel_baseline", "reference", "outputs", "engine", "memory", "simulator",
         "sweep"]


def order(name):
    parts = name.split("/")
    kind = KINDS.index(parts[0]) if parts[0] in KINDS else len(KINDS)
    return (kind, [int(p) if p.isdigit() else p for p in parts[1:]])


by_base = {base_name(n): figures(n) for n in sorted(names, key=lambda n: order(base_name(n)))}


def rate(value, unit):
    for scale, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if value >= scale:
            return f"{value / scale:.2f} {prefix}{unit}"
    return f"{value:.2f} {unit}"


def reference_rate(width):
    ref = by_base.get(f"reference/{width}")
    return ref["items_per_second"] if ref else None


rows = []
missed = []

# The kernel's forms and their targets, as ratios to reference/<width>. The
# dispatched kernel is held to the AVX-512 figure where that form runs.
KERNEL_KINDS = ("kernel", "kernel_avx512", "kernel_avx2", "kernel_baseline", "reference")
AVX512_RUNS = any(n.startswith("kernel_avx512/") for n in by_base)
KERNEL_TARGETS = {
    "kernel": {1: 1.0, 8: 2.5, 64: 5.0, 4096: 6.5 if AVX512_RUNS else 5.0, 32767: 6.5 if AVX512_RUNS else 5.0},
    "kernel_avx512": {4096: 6.5, 32767: 6.5},
    "kernel_avx2": {4096: 5.0, 32767: 5.0},
    "kernel_baseline": {4096: 1.0},
}


def kernel_target(kind, width):
    return KERNEL_TARGETS.get(kind, {}).get(width)



def judge(label, ok):
    if ok is None:
        return ""
    if not ok:
        missed.append(label)
    return "met" if ok else "MISSED"


for name, b in by_base.items():
    parts = name.split("/")
    kind = parts[0]
    if kind in KERNEL_KINDS:
        width = int(parts[1])
        value = b["items_per_second"]
        ref = reference_rate(width)
        ratio = value / ref if ref else None
        target = kernel_target(kind, width)
        ok = None if target is None else ratio is not None and ratio >= target
        target = None if target is None else f">= {target:g}x reference"
        rows.append((name, rate(value, "elem/s"), rate(ref, "elem/s") if ref else "-", ratio, target, judge(name, ok)))
    elif kind == "outputs":
        width = int(parts[1])
        value = b["items_per_second"]
        ref = reference_rate(width)
        ratio = value / ref if ref else None
        target = ok = None
        if width == 1:
            target, ok = "within 5x of a reference step (>= 0.20x)", ratio is not None and ratio >= 0.2
        figure = f"{rate(b['steps_per_second'], 'calls/s')}, {b['real_time']:.1f} {b['time_unit']}/call"
        rows.append((name, figure, rate(ref, "elem/s") if ref else "-", ratio, target, judge(name, ok)))
    elif kind == "engine":
        mode, width = parts[1], int(parts[2])
        steps = b["steps_per_second"]
        ref = reference_rate(width)
        ratio = steps * width / ref if ref else None
        target = ok = None
        if mode == "direct" and width == 1:
            target = ">= 10 M steps/s, no allocation per step"
            ok = steps >= 10e6 and b.get("allocations_per_step", 1) == 0
        figure = f"{rate(steps, 'steps/s')}, {b.get('allocations_per_step', float('nan')):g} allocations/step"
        rows.append((name, figure, rate(ref / width, "steps/s") if ref else "-", ratio, target, judge(name, ok)))
    elif kind == "memory":
        grown = b["rss_kib_at_1e6"] - b["rss_kib_at_1e5"]
        figure = (f"RSS {b['rss_kib_at_1e5']:.0f} KiB after 1e5 steps, {b['rss_kib_at_1e6']:.0f} KiB after 1e6; "
                  f"{b['allocations_in_1e6_steps']:.0f} allocations")
        ok = grown <= 0 and b["allocations_in_1e6_steps"] == 0
        rows.append((name, figure, "-", None, "flat: no growth, no allocation", judge(name, ok)))
    elif kind == "simulator":
        steps = b["steps_per_second"]
        ref = reference_rate(1)
        ratio = steps / ref if ref else None
        # The target is the plain run's; simulator/insight/... reports the cost of the analysis options.
        plain = parts[1].isdigit()
        ok = steps >= 2e6 if plain else None
        figure = f"{rate(steps, 'steps/s')} ({b['csv_bytes'] / 1e6:.1f} MB of CSV)"
        rows.append((name, figure, rate(ref, "steps/s") if ref else "-", ratio,
                     ">= 2 M steps/s, CSV to a file" if plain else "", judge(name, ok)))
    elif kind == "sweep":
        figure = (f"1 job {rate(b['runs_per_second_1_job'], 'runs/s')}, {rate(b['steps_per_second_1_job'], 'steps/s')}; "
                  f"{b['cores']:.0f} jobs {rate(b['runs_per_second_all_cores'], 'runs/s')}, "
                  f"{rate(b['steps_per_second_all_cores'], 'steps/s')}; scaling {b['scaling']:.2f}")
        rows.append((name, figure, "-", None, "scaling >= 0.8", judge(name, b["scaling"] >= 0.8)))

headers = ("benchmark", "figure", "reference (same width)", "ratio", "target", "")
table = [headers] + [(n, f, r, "-" if x is None else f"{x:.2f}x", t or "", s) for n, f, r, x, t, s in rows]
widths = [max(len(row[i]) for row in table) for i in range(len(headers))]
print()
for i, row in enumerate(table):
    print("  ".join(cell.ljust(widths[j]) for j, cell in enumerate(row)).rstrip())
    if i == 0:
        print("  ".join("-" * w for w in widths))
print()
for name in sorted(set(skipped) - set(by_base)):
    print(f"{name}: {skipped[name]}")
print("ratio: elements per second divided by reference/<width>'s, from this run")
if missed:
    print("targets missed: " + ", ".join(missed))
EOF
