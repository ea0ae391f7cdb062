#!/usr/bin/env python3
"""A closed loop in Python: the block stepped inside a loop of our own
around a plant written in numpy, and its step response plotted.

    PYTHONPATH=build/python python3 python/examples/closed_loop.py docs/python-closed-loop.png
"""

import sys

import numpy as np

import korvalin

# A lightly damped second-order plant, y'' + 2*zeta*wn*y' + wn^2*y = wn^2*u,
# stepped with the semi-implicit Euler rule, one step per controller step.
WN, ZETA = 0.15, 0.4


def plant(x, u):
    position, velocity = x
    velocity += WN * WN * (u - position) - 2 * ZETA * WN * velocity
    return np.array([position + velocity, velocity])


p = dict(Kp=1.0, Ki=0.12, Ksat=0.1, Kd=2.0, OutLow=-2.0, OutHigh=2.0)
steps = 300
reference = np.where(np.arange(steps) < 20, 0.0, 1.0)

x = np.zeros(2)
feedback, output = [], []
with korvalin.Block(p, width=1, fraction_length=24) as blk:
    for k in range(steps):
        fb = float(x[0])
        u = blk.step(reference[k], fb)  # one step of the block: its output, a float
        feedback.append(fb)
        output.append(u)
        x = plant(x, u)

print(f"final value {feedback[-1]:.4f}, peak {max(feedback):.4f}, "
      f"controller output within [{min(output):.3f}, {max(output):.3f}]")

if len(sys.argv) > 1:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(7, 3.6), dpi=80)
    ax.step(range(steps), reference, where="post", label="reference r")
    ax.plot(feedback, label="plant output (feedback fb)")
    ax.step(range(steps), output, where="post", label="controller output y", alpha=0.7)
    ax.set_xlabel("step")
    ax.set_title("korvalin.Block around a numpy plant, Q24")
    ax.grid(alpha=0.3)
    ax.legend(loc="lower right")
    fig.tight_layout()
    fig.savefig(sys.argv[1])
