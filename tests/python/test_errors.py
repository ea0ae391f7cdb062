"""Errors and warnings of run and Block, by table; a closed block; memory
over many cycles and raised errors; a block stepped from another thread."""

import gc
import shutil
import threading
import warnings

import numpy as np
import pytest

import korvalin
from conftest import PARAMETERS

P = dict(PARAMETERS, Ki=0.25)
PREFIX = "error in 'untitled/PID Controller' "

# (why the row is there, call, exception type, text the message contains)
ERRORS = [
    ("unequal widths are the block's refusal", lambda: korvalin.run(P, np.ones((3, 2)), np.ones((3, 3))),
     korvalin.BlockError, PREFIX + "(mdlSetWorkWidths): The reference, the feedback and the output must have the same "
     "width; input port 0 has width 2, input port 1 has width 3 and output port 0 has width 3."),
    ("fraction length 30 is refused by the block",
     lambda: korvalin.run(P, np.ones(3), np.ones(3), fraction_length=30), korvalin.BlockError,
     PREFIX + "(mdlSetInputPortDataType): The input fraction length has to be between 1 and 29 (inclusive)"),
    ("the same, stepwise in flags dispatch",
     lambda: korvalin.Block(P, fraction_length=30, dispatch="flags"), korvalin.BlockError,
     PREFIX + "(mdlSetInputPortDataType): The input fraction length has to be between 1 and 29 (inclusive)"),
    ("an empty parameter array reaches the block", lambda: korvalin.run(dict(P, Ki=np.array([])), [1.0], [0.0]),
     korvalin.BlockError, PREFIX + "(mdlSetWorkWidths): Dialog parameter Ki (position 2) is empty; it must hold a real number."),
    ("a module that does not load", lambda: korvalin.run(P, [1.0], [0.0], module="/nonexistent/korvalin.mexa64"),
     korvalin.HostError, 'cannot load module "/nonexistent/korvalin.mexa64"'),
    ("p is not a dict", lambda: korvalin.run(1, [1.0], [0.0]), TypeError, "p must be a dict with the keys Kp"),
    ("p lacks a parameter", lambda: korvalin.run({k: v for k, v in P.items() if k != "Kd"}, [1.0], [0.0]), ValueError,
     "p has no key 'Kd'"),
    ("p has an unknown name", lambda: korvalin.run(dict(P, Kx=1), [1.0], [0.0]), ValueError,
     "p has a key 'Kx' the block does not have"),
    ("a parameter of text", lambda: korvalin.run(dict(P, Kp="1"), [1.0], [0.0]), TypeError,
     "p['Kp'] must be a real number or an array of real numbers"),
    ("a bad dispatch mode", lambda: korvalin.run(P, [1.0], [0.0], dispatch="sideways"), ValueError,
     "dispatch must be one of 'direct', 'flags'; got 'sideways'"),
    ("a bad override", lambda: korvalin.run(P, [1.0], [0.0], data_type_override="on"), ValueError,
     "data_type_override must be one of 'use-local'"),
    ("a fractional fraction length", lambda: korvalin.run(P, [1.0], [0.0], fraction_length=2.5), TypeError,
     "fraction_length must be an int"),
    ("a fraction length beyond int32", lambda: korvalin.run(P, [1.0], [0.0], fraction_length=2**40), ValueError,
     "fraction_length must lie within the signed 32-bit range"),
    ("raw given as a number", lambda: korvalin.run(P, [1.0], [0.0], raw=1), TypeError, "raw must be True or False"),
    ("a block path that is no text", lambda: korvalin.run(P, [1.0], [0.0], block_path=3), TypeError,
     "block_path must be a str"),
    ("raw r of floats", lambda: korvalin.run(P, [1.5], np.int32([1]), raw=True), TypeError,
     "r must hold integers (the stored 32-bit integers) with raw=True; got dtype float64"),
    ("raw fb beyond int32", lambda: korvalin.run(P, [1], [0, 2**31], raw=True), ValueError,
     "fb[1] = 2147483648 lies outside the signed 32-bit range"),
    ("complex r", lambda: korvalin.run(P, [1j], [0.0]), TypeError, "r must hold real numbers (float or int); got dtype complex128"),
    ("boolean fb", lambda: korvalin.run(P, [1.0], [True]), TypeError, "fb must hold real numbers (float or int); got dtype bool"),
    ("three dimensions", lambda: korvalin.run(P, np.ones((2, 2, 2)), np.ones((2, 2, 2))), ValueError,
     "r must have shape (N,) or (N, W); got shape (2, 2, 2)"),
    ("rows of r and fb differ", lambda: korvalin.run(P, np.ones(3), np.ones(2)), ValueError, "r has 3, fb has 2"),
    ("no columns", lambda: korvalin.run(P, np.ones((3, 0)), np.ones((3, 0))), ValueError, "at least one column"),
    ("r beyond Q24, with its element", lambda: korvalin.run(P, [[0.0], [200.0]], [[0.0], [0.0]]), ValueError,
     "r[1, 0] = 200.0 lies outside the range of Q24, -128 to 127.99999994039536"),
    ("fb not a number", lambda: korvalin.run(P, [0.0], [np.nan]), ValueError, "fb[0, 0] is not a number (NaN)"),
    ("width 0", lambda: korvalin.Block(P, width=0), ValueError, "width must be at least 1; got 0"),
    ("width 1.5", lambda: korvalin.Block(P, width=1.5), TypeError, "width must be an int"),
    ("width as text", lambda: korvalin.Block(P, width="2"), TypeError, "width must be an int"),
]


@pytest.mark.parametrize("why, call, kind, text", ERRORS, ids=[row[0] for row in ERRORS])
def test_errors(why, call, kind, text):
    with pytest.raises(kind) as raised:
        call()
    assert text in str(raised.value), why


# (why, call on a live block of width 2, exception type, text)
STEP_ERRORS = [
    ("r too short", lambda b: b.step([1.0], [0.0, 0.0]), ValueError,
     "r must be an array of shape (2,), the block's width; got shape (1,)"),
    ("fb a matrix", lambda b: b.step([1.0, 1.0], np.zeros((2, 2))), ValueError, "fb must be an array of shape (2,)"),
    ("a number for width 2", lambda b: b.step(1.0, 0.0), ValueError, "r must be an array of shape (2,)"),
    ("an element beyond Q24", lambda b: b.step([1.0, 300.0], [0.0, 0.0]), ValueError,
     "r[1] = 300.0 lies outside the range of Q24"),
    ("text as a signal", lambda b: b.step(["a", "b"], [0.0, 0.0]), TypeError, "r must hold real numbers"),
]


@pytest.mark.parametrize("why, call, kind, text", STEP_ERRORS, ids=[row[0] for row in STEP_ERRORS])
def test_step_errors_leave_the_block_running(why, call, kind, text):
    with korvalin.Block(P, width=2) as blk:
        with pytest.raises(kind) as raised:
            call(blk)
        assert text in str(raised.value), why
        np.testing.assert_array_equal(blk.step([1.0, 1.0], [0.0, 0.0]), [0.5, 0.5])


def test_scalar_steps_check_their_values():
    with korvalin.Block(P) as blk:
        with pytest.raises(ValueError, match=r"fb = inf lies outside the range of Q24"):
            blk.step(0.0, float("inf"))
        with pytest.raises(ValueError, match=r"r is not a number \(NaN\)"):
            blk.step(float("nan"), 0.0)
    with korvalin.Block(P, raw=True) as blk:
        with pytest.raises(TypeError, match="r must be an int"):
            blk.step(1.5, 0)
        with pytest.raises(ValueError, match="r = 2147483648 lies outside the signed 32-bit range"):
            blk.step(2**31, 0)
        assert blk.step(1 << 24, 0) == 1 << 23


def test_a_renamed_module_fails_in_registration(tmp_path):
    renamed = tmp_path / "renamed.mexa64"
    shutil.copy(korvalin.default_module_path(), renamed)
    for dispatch in ("direct", "flags"):
        with pytest.raises(korvalin.BlockError, match="S-function name mismatch"):
            korvalin.run(P, np.ones((2, 2)), np.ones((2, 2)), module=renamed, dispatch=dispatch)


OVERRIDE = "the Data Type Override setting of the Fixed-Point Settings interface has been ignored"


def test_the_override_warning_once_per_block():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        _, _, info = korvalin.run(P, np.ones((5, 2)), np.zeros((5, 2)), data_type_override="true-doubles")
        with korvalin.Block(P, width=2, data_type_override="true-singles") as blk:
            for _ in range(5):
                blk.step([1.0, 1.0], [0.0, 0.0])
            assert len(blk.warnings) == 1
    shown = [w for w in caught if OVERRIDE in str(w.message)]
    assert len(shown) == 2
    assert all(w.category is korvalin.BlockWarning for w in shown)
    assert len(info["warnings"]) == 1 and OVERRIDE in info["warnings"][0]
    assert str(shown[0].message).startswith("in 'untitled/PID Controller': ")


def test_warnings_turned_off_and_into_errors():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("ignore", korvalin.BlockWarning)
        korvalin.run(P, np.ones((2, 2)), np.zeros((2, 2)), data_type_override="true-doubles")
    assert caught == []
    with warnings.catch_warnings():
        warnings.simplefilter("error", korvalin.BlockWarning)
        with pytest.raises(korvalin.BlockWarning, match=OVERRIDE):
            korvalin.Block(P, width=2, data_type_override="true-doubles")


def test_a_closed_block():
    blk = korvalin.Block(P)
    assert blk.step(1.0, 0.0) == 0.5
    blk.close()
    assert blk.closed
    blk.close()  # closing twice does nothing
    for use in (lambda: blk.step(1.0, 0.0), lambda: blk.state, lambda: blk.warnings):
        with pytest.raises(ValueError, match="the block is closed"):
            use()
    with korvalin.Block(P) as inner:
        pass
    with pytest.raises(ValueError, match="the block is closed"):
        inner.step(1.0, 0.0)


def resident_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS in /proc/self/status")


def test_no_memory_growth_over_cycles_and_errors():
    def cycles(n):
        for _ in range(n):
            blk = korvalin.Block(P, width=2)
            blk.step([1.0, 0.5], [0.0, 0.25])
            blk.close()

    def errors(n):
        for _ in range(n):
            with pytest.raises(korvalin.BlockError):
                korvalin.run(P, np.ones((2, 2)), np.ones((2, 3)))

    cycles(500)
    errors(100)
    gc.collect()
    before = resident_kib()
    cycles(10_000)
    errors(1_000)
    gc.collect()
    grown = resident_kib() - before
    # A leak of one module load or one context per cycle would be megabytes.
    assert grown < 2048, f"the process grew by {grown} KiB over 10,000 cycles and 1,000 errors"


def test_a_block_from_another_thread_while_one_steps():
    """Two threads, each with its own block, step at once: the lock keeps
    them apart, and each sees exactly the outputs of a run on its own."""
    steps = 2000
    r = np.linspace(-1, 1, steps)
    fb = np.linspace(0.5, -0.5, steps)
    expected, _, _ = korvalin.run(P, r, fb)
    results = {}
    failures = []

    def stepper(name):
        try:
            with korvalin.Block(P) as blk:
                results[name] = [blk.step(float(a), float(b)) for a, b in zip(r, fb)]
        except Exception as error:  # reported below
            failures.append(error)

    def runner():
        try:
            for _ in range(20):
                np.testing.assert_array_equal(korvalin.run(P, r, fb)[0], expected)
        except Exception as error:
            failures.append(error)

    threads = [threading.Thread(target=stepper, args=(n,)) for n in ("a", "b")] + [threading.Thread(target=runner)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    for name in ("a", "b"):
        np.testing.assert_array_equal(results[name], expected)
