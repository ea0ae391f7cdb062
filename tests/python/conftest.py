"""What the Python suite shares: the simulator korvalin-sim it is checked
against (KORVALIN_SIM, set by CTest), and helpers to run it."""

import csv
import os
import subprocess

import numpy as np
import pytest

import korvalin

PARAMETERS = dict(Kp=0.5, Ki=0.1, Ksat=0.0, Kd=0.0, OutLow=-1.0, OutHigh=1.0)


@pytest.fixture(scope="session")
def sim():
    path = os.environ.get("KORVALIN_SIM")
    if not path or not os.path.exists(path):
        pytest.fail("KORVALIN_SIM must name the built korvalin-sim (CTest sets it)")
    return path


def run_sim(sim, *args):
    """korvalin-sim with the package's module; its completed process."""
    command = [sim, "--module", korvalin.default_module_path(), *args]
    return subprocess.run(command, capture_output=True, text=True, check=False)


def command_of(options, *command):
    """The command line korvalin-sim is given for keyword options, written
    here apart from the package's own: a list is a comma list, True a flag."""
    args = list(command)
    for name, value in options.items():
        if isinstance(value, list):
            value = ",".join(str(v) for v in value)
        option = "--" + name.replace("_", "-")
        args += [option] if value is True else [option, str(value)]
    return args


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def columns(rows, prefix, width):
    return np.array([[int(row[f"{prefix}{j}"]) for j in range(width)] for row in rows], dtype=np.int64)


def text(x):
    return repr(float(x))
