#!/usr/bin/env python3
"""Speed of the Python package, as ratios measured side by side in one run:

  korvalin.run at width 1, in steps per second (with and without the
      simulator's analysis beside the block);
  korvalin.run at width 4096 against the engine's own step at that width,
      timed in the same process, and against numpy writing the four result
      arrays of the same shape into new memory (the results' own traffic);
  Block.step at width 1 against one call of an empty pybind11 function of
      two arguments (the call floor).

The figures take turns: each repetition times every figure once, so that
other load on the machine falls on all of them alike. Printed per figure:
the median over the repetitions and their spread (lowest to highest); per
ratio, the median of the repetitions' own ratios. Run it pinned to one
processor:

  PYTHONPATH=build/python taskset -c 2 python3 bench/python_bench.py
"""

import argparse
import statistics
import time
import timeit

import numpy as np

import korvalin
from korvalin import _korvalin

P = dict(Kp=0.5, Ki=0.1, Ksat=0.0, Kd=0.0, OutLow=-1.0, OutHigh=1.0)


def seconds(work):
    """The time of one call of work(), in seconds."""
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def spread(values, scale, unit):
    """The median of values and their spread, scaled into unit."""
    return (f"{statistics.median(values) * scale:.3g} {unit} "
            f"({min(values) * scale:.3g} to {max(values) * scale:.3g})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=7, help="repetitions of every figure, taking turns")
    parser.add_argument("--steps", type=int, default=1_000_000, help="steps of the width-1 runs")
    args = parser.parse_args()

    n = args.steps
    r = np.full(n, 0.5)
    fb = np.linspace(0.0, 0.4, n)
    width, steps = 4096, 400
    wide_r = np.full((steps, width), 0.5)
    wide_fb = np.zeros((steps, width))
    stored = np.full((steps, width), 1 << 23, dtype=np.int32)
    calls = 1_000_000

    def results_written():
        for _ in range(4):
            np.multiply(stored, 2.0 ** -24)

    figures = {
        "plain": lambda: seconds(lambda: korvalin.run(P, r, fb, analysis=False)) / n,
        "analysed": lambda: seconds(lambda: korvalin.run(P, r, fb)) / n,
        "wide": lambda: seconds(lambda: korvalin.run(P, wide_r, wide_fb, analysis=False)) / steps,
        "engine": lambda: _korvalin._engine_step_seconds(width, steps),
        "memory": lambda: seconds(results_written) / steps,
    }
    times = {name: [] for name in [*figures, "step", "floor"]}
    for _ in range(args.repeats):
        for name, figure in figures.items():
            times[name].append(figure())
        with korvalin.Block(P) as blk:
            times["step"].append(timeit.Timer("step(0.5, 0.25)", globals={"step": blk.step}).timeit(calls) / calls)
        times["floor"].append(timeit.Timer("floor(0.5, 0.25)", globals={"floor": _korvalin._call_floor})
                              .timeit(calls) / calls)

    def ratio(a, b):
        return statistics.median(x / y for x, y in zip(times[a], times[b]))

    rate = [1 / t / 1e6 for t in times["plain"]]
    analysed = [1 / t / 1e6 for t in times["analysed"]]
    print(f"{args.repeats} repetitions taking turns; medians (spread)")
    print(f"run, width 1, {n} steps: {spread(rate, 1, 'M steps/s')} without the analysis (floor 5), "
          f"{spread(analysed, 1, 'M steps/s')} with it")
    print(f"run, width {width}, {steps} steps: {spread(times['wide'], 1e6, 'us/step')}; the engine's own step "
          f"{spread(times['engine'], 1e6, 'us')}: ratio {ratio('wide', 'engine'):.2f} (ceiling 2)")
    print(f"  numpy writing the four results into new arrays: {spread(times['memory'], 1e6, 'us/step')}, "
          f"{ratio('memory', 'engine'):.2f} times the engine's step; run is {ratio('wide', 'memory'):.2f} times it")
    print(f"Block.step, width 1: {spread(times['step'], 1e9, 'ns')}, the empty pybind11 call "
          f"{spread(times['floor'], 1e9, 'ns')}: ratio {ratio('step', 'floor'):.2f} (ceiling 3)")


if __name__ == "__main__":
    main()
