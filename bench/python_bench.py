#!/usr/bin/env python3
"""Speed of the Python package, as ratios measured side by side in one run:

  korvalin.run at width 1, in steps per second (with and without the
      simulator's analysis beside the block);
  korvalin.run at width 4096 against the engine's own step at that width,
      timed in the same process;
  Block.step at width 1 against one call of an empty pybind11 function of
      two arguments (the call floor).

Each figure is the best of several repeats. Run it pinned to one processor
on an idle machine:

  PYTHONPATH=build/python taskset -c 2 python3 bench/python_bench.py
"""

import argparse
import time
import timeit

import numpy as np

import korvalin
from korvalin import _korvalin

P = dict(Kp=0.5, Ki=0.1, Ksat=0.0, Kd=0.0, OutLow=-1.0, OutHigh=1.0)


def best(repeats, work):
    """The shortest of `repeats` timings of work() in seconds."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5, help="timings of each figure (the best is kept)")
    parser.add_argument("--steps", type=int, default=1_000_000, help="steps of the width-1 runs")
    args = parser.parse_args()

    n = args.steps
    r = np.full(n, 0.5)
    fb = np.linspace(0.0, 0.4, n)
    plain = best(args.repeats, lambda: korvalin.run(P, r, fb, analysis=False))
    analysed = best(args.repeats, lambda: korvalin.run(P, r, fb))
    print(f"run, width 1, {n} steps: {n / plain / 1e6:.2f} M steps/s without the analysis "
          f"(floor 5), {n / analysed / 1e6:.2f} M steps/s with it")

    width, steps = 4096, 400
    wide_r = np.full((steps, width), 0.5)
    wide_fb = np.zeros((steps, width))
    wide = best(args.repeats, lambda: korvalin.run(P, wide_r, wide_fb, analysis=False)) / steps
    engine = min(_korvalin._engine_step_seconds(width, steps) for _ in range(args.repeats))
    print(f"run, width {width}: {wide * 1e6:.1f} us/step, the engine's own step {engine * 1e6:.1f} us: "
          f"ratio {wide / engine:.2f} (ceiling 2)")

    calls = 1_000_000
    with korvalin.Block(P) as blk:
        step = min(timeit.Timer("step(0.5, 0.25)", globals={"step": blk.step}).repeat(args.repeats, calls)) / calls
    floor = min(timeit.Timer("floor(0.5, 0.25)", globals={"floor": _korvalin._call_floor})
                .repeat(args.repeats, calls)) / calls
    print(f"Block.step, width 1: {step * 1e9:.0f} ns, the empty pybind11 call {floor * 1e9:.0f} ns: "
          f"ratio {step / floor:.2f} (ceiling 3)")


if __name__ == "__main__":
    main()
