#!/usr/bin/env python3
"""The table of a korvalin-bench run: each benchmark's median over its
repetitions and their spread, each target judged as a ratio between two
benchmarks of the same run. Usage: bench_table.py RESULTS.json [CPU]"""
import json
import re
import statistics
import sys
from collections import defaultdict

with open(sys.argv[1]) as f:
    results = json.load(f)
cpu = sys.argv[2] if len(sys.argv) > 2 else "?"

# Every repetition of every benchmark; skipped ones with their reason.
samples = defaultdict(list)
medians_only = {}
skipped = {}
for b in results["benchmarks"]:
    name = re.sub(r"(/(iterations|real_time|manual_time|min_time|repeats)(:[^/]*)?)+$", "", b.get("run_name", b["name"]))
    if b.get("error_occurred"):
        skipped[name] = b.get("error_message", "skipped")
    elif b.get("run_type", "iteration") == "iteration":
        samples[name].append(b)
    elif b.get("aggregate_name") == "median":
        medians_only[name] = b
# A run that reported aggregates only (--benchmark_report_aggregates_only)
# still has its medians, without a spread.
for name, b in medians_only.items():
    if name not in samples:
        samples[name].append(b)


def values(name, key):
    return [b[key] for b in samples.get(name, []) if key in b]


def median(name, key):
    v = values(name, key)
    return statistics.median(v) if v else None


def spread(name, key):
    """The interquartile range over the median, in per cent."""
    v = sorted(values(name, key))
    if len(v) < 2:
        return None
    q = statistics.quantiles(v, n=4, method="inclusive")
    return 100.0 * (q[2] - q[0]) / statistics.median(v)


def seconds_per_iteration(name):
    """Processor time of one iteration: the benchmark thread's, or for the
    benchmarks of child processes the children's, reported as manual time."""
    key = "real_time" if name.startswith(("simulator", "sweep")) else "cpu_time"
    return median(name, key), spread(name, key)


missed = []


def judge(label, ok):
    if ok is None:
        return ""
    if not ok:
        missed.append(label)
    return "met" if ok else "MISSED"


def print_table(headers, rows):
    table = [headers] + rows
    widths = [max(len(str(r[i])) for r in table) for i in range(len(headers))]
    for i, row in enumerate(table):
        print("  ".join(str(c).ljust(widths[j]) for j, c in enumerate(row)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    print()


def fmt_ratio(x):
    return "-" if x is None else f"{x:.2f}x"


def fmt_spread(x):
    return "-" if x is None else f"{x:.0f}%"


def time_ns(name):
    t, s = seconds_per_iteration(name)
    return t, s


print(f"\nProcessor {cpu}; medians of {max((len(v) for v in samples.values()), default=0)} repetitions, "
      "spread = interquartile range over the median; ratios from this run.\n")

# The kernel: every form against the reference at the same width.
FORMS = ["kernel", "kernel_avx512", "kernel_avx2", "kernel_baseline"]
AVX512_RUNS = any(n.startswith("kernel_avx512/") for n in samples)
wide_target = 6.5 if AVX512_RUNS else 5.0
widths = sorted({int(n.split("/")[1]) for n in samples if n.split("/")[0] in FORMS + ["reference"]})


# kernel_turns/<width> holds the step at width, the reference and the step at
# width + 1 in turns (bench/kernel_bench.cpp); where it ran, the short
# widths' two targets are judged from its ratios instead of from medians
# taken apart.
TURNS = sorted(int(n.split("/")[1]) for n in samples if n.startswith("kernel_turns/"))


def kernel_target(form, width):
    if form == "kernel":
        if 2 <= width <= 15 and not TURNS:
            return 1.3
        if width in (4096, 32767):
            return wide_target
    if form == "kernel_avx2" and width in (4096, 32767):
        return 5.0
    if form == "kernel_avx512" and width in (4096, 32767):
        return 6.5
    if form == "kernel_baseline" and width == 4096:
        return 1.0
    return None


if widths:
    rows = []
    for w in widths:
        ref, ref_spread = time_ns(f"reference/{w}")
        row = [str(w), "-" if ref is None else f"{ref:.1f} ns ({fmt_spread(ref_spread)})"]
        verdicts = []
        for form in FORMS:
            t, s = time_ns(f"{form}/{w}")
            ratio = ref / t if (t and ref) else None
            row.append("-" if t is None else f"{fmt_ratio(ratio)} ({fmt_spread(s)})")
            target = kernel_target(form, w)
            if target is not None and t is not None:
                verdicts.append(f"{form} >= {target:g}x: {judge(f'{form}/{w}', ratio is not None and ratio >= target)}")
        nxt, _ = time_ns(f"kernel/{w + 1}")
        cur, _ = time_ns(f"kernel/{w}")
        step = cur / nxt if (cur and nxt and w < 64) else None
        if step is not None and not TURNS:
            verdicts.append(f"kernel/{w} <= 1.1x kernel/{w + 1}: {judge(f'kernel/{w} vs {w + 1}', step <= 1.1)}")
        row.append(fmt_ratio(step))
        row.append("; ".join(verdicts))
        rows.append(row)
    print("The kernel: reference time per step, and each form's speed as the reference's time over its own")
    print_table(["width", "reference", "kernel", "kernel_avx512", "kernel_avx2", "kernel_baseline",
                 "kernel/w over kernel/w+1", "targets"], rows)

if TURNS:
    rows = []
    for w in TURNS:
        name = f"kernel_turns/{w}"
        speedup, over_next = median(name, "speedup"), median(name, "over_next")
        verdicts = []
        if 2 <= w <= 15:
            verdicts.append(f">= 1.3x the reference: {judge(name, speedup >= 1.3)}")
        if w < 64:
            verdicts.append(f"<= 1.1x width {w + 1}: {judge(name + ' over next', over_next <= 1.1)}")
        rows.append([str(w), f"{fmt_ratio(speedup)} ({fmt_spread(spread(name, 'speedup'))})",
                     f"{fmt_ratio(over_next)} ({fmt_spread(spread(name, 'over_next'))})", "; ".join(verdicts)])
    print("The kernel in turns: the reference's time over the kernel's, and the kernel's time over its own at width + 1")
    print_table(["width", "speedup", "over width + 1", "targets"], rows)

# mdlOutputs and the engine, against the reference step at the same width.
rows = []
for name in sorted((n for n in samples if n.split("/")[0] in ("outputs", "engine")),
                   key=lambda n: (n.split("/")[0], n.split("/")[1], int(n.split("/")[-1]))):
    parts = name.split("/")
    width = int(parts[-1])
    t, s = time_ns(name)
    ref, _ = time_ns(f"reference/{width}")
    ratio = t / ref if (t and ref) else None
    target = ""
    if name == "outputs/1":
        target = f"within 5x of reference/1: {judge(name, ratio is not None and ratio <= 5.0)}"
    allocations = median(name, "allocations_per_step")
    if allocations is not None:
        target = f"no allocation per step: {judge(name + ' allocations', allocations == 0)}"
    rows.append([name, f"{t:.1f} ns ({fmt_spread(s)})", f"{fmt_ratio(ratio)} reference/{width}",
                 "-" if allocations is None else f"{allocations:g}", target])
if rows:
    print("mdlOutputs and the engine's step: time per step over the reference step's")
    print_table(["benchmark", "time per step", "ratio", "allocations/step", "target"], rows)

rows = []
for name in sorted(n for n in samples if n.startswith("memory/")):
    at5, at6 = median(name, "rss_kib_at_1e5"), median(name, "rss_kib_at_1e6")
    allocations = median(name, "allocations_in_1e6_steps")
    ok = at6 <= at5 and allocations == 0
    rows.append([name, f"{at5:.0f} KiB", f"{at6:.0f} KiB", f"{allocations:.0f}", f"flat: {judge(name, ok)}"])
if rows:
    print("Resident memory over 1e6 engine steps")
    print_table(["benchmark", "after 1e5 steps", "after 1e6", "allocations", "target"], rows)

plain = next((n for n in samples if re.fullmatch(r"simulator/\d+", n)), None)
insight = next((n for n in samples if re.fullmatch(r"simulator/insight/\d+", n)), None)
peer = next((n for n in samples if re.fullmatch(r"simulator/peer/\d+", n)), None)
rows = []
for name in filter(None, (peer, plain, insight)):
    t, s = time_ns(name)
    rows.append([name, f"{median(name, 'steps_per_second') / 1e6:.2f} M steps/s of processor time ({fmt_spread(s)})", ""])
if plain and peer:
    ratio = time_ns(plain)[0] / time_ns(peer)[0]
    rows[-2 if insight else -1][2] = f"{fmt_ratio(ratio)} the peer's time: <= 1.0x: {judge(plain, ratio <= 1.0)}"
if plain and insight:
    ratio = time_ns(insight)[0] / time_ns(plain)[0]
    rows[-1][2] = f"{fmt_ratio(ratio)} the plain run: <= 1.3x: {judge(insight, ratio <= 1.3)}"
if rows:
    print("The simulator, width 1, CSV to a file")
    print_table(["benchmark", "figure", "ratio"], rows)

for name in (n for n in samples if n.startswith("sweep/")):
    eff = median(name, "efficiency")
    print("The sweep: processor time per run with one worker and with one per core")
    print_table(["benchmark", "1 job", "all cores", "efficiency", "target"],
                [[name, f"{median(name, 'cpu_us_per_run_1_job'):.1f} us/run",
                  f"{median(name, 'cpu_us_per_run_all_cores'):.1f} us/run ({median(name, 'cores'):.0f} jobs)",
                  f"{eff:.2f} ({fmt_spread(spread(name, 'efficiency'))})", f">= 0.8: {judge(name, eff >= 0.8)}"]])
    print(f"(by the clock, as an example of this machine's load: {median(name, 'clock_runs_per_second_1_job'):.0f} "
          f"runs/s with 1 job, {median(name, 'clock_runs_per_second_all_cores'):.0f} with all)\n")

rows = []
gpr, _ = time_ns("forwarding/gpr32")
for name in sorted(n for n in samples if n.startswith("forwarding/")):
    t, s = time_ns(name)
    rows.append([name, f"{t / 1000:.2f} ns ({fmt_spread(s)})", fmt_ratio(t / gpr) if gpr else "-"])
if rows:
    print("A value carried from step to step through memory: time per round trip")
    print_table(["benchmark", "round trip", "over gpr32"], rows)

# A skipped benchmark once per kind and reason, with its widths.
skipped_kinds = defaultdict(list)
for name in sorted(set(skipped) - set(samples)):
    kind, _, arg = name.partition("/")
    skipped_kinds[(kind, skipped[name])].append(arg)
for (kind, reason), args in sorted(skipped_kinds.items()):
    print(f"{kind}/{{{','.join(sorted(args, key=lambda a: (len(a), a)))}}}: {reason}")
if missed:
    print("targets missed: " + ", ".join(missed))
else:
    print("every target met")
