"""korvalin.run and korvalin.Block bit for bit against korvalin-sim --raw
--state, on a fixed example and on random scenarios, in both dispatch modes."""

import numpy as np
import pytest

import korvalin
from conftest import columns, read_csv, run_sim, text

DISPATCHES = ["direct", "flags"]


def params_of(v):
    return dict(zip(korvalin.PARAMETER_NAMES, v))


# Two elements, three steps at Q24, the same inputs at every step: element 1
# lies above the upper limit, so its integral term carries the saturation
# correction; the derivative term falls to 0 once the proportional term stops
# changing.
TWO_ELEMENTS = dict(
    p=params_of([0.5, 0.25, 0.125, 0.0625, -1, 1]),
    r=np.tile(np.array([16777216, 50331648], dtype=np.int32), (3, 1)),
    fb=np.tile(np.array([4194304, 0], dtype=np.int32), (3, 1)),
    y=[[6291456, 16777216], [8257536, 16777216], [9437184, 16777216]],
    ui=[[1572864, 5242880], [3145728, 9633792], [4718592, 13672448]],
    ud=[[393216, 1572864], [0, 0], [0, 0]],
    prev=[[6291456, 25165824]] * 3,
)


@pytest.mark.parametrize("dispatch", DISPATCHES)
def test_two_element_example(dispatch):
    e = TWO_ELEMENTS
    y, state, info = korvalin.run(e["p"], e["r"], e["fb"], raw=True, dispatch=dispatch)
    assert y.dtype == np.int32 and y.shape == (3, 2)
    np.testing.assert_array_equal(y, e["y"])
    for name in ("prev", "ui", "ud"):
        np.testing.assert_array_equal(state[name], e[name])
    assert info["fraction_length"] == 24
    assert info["Q"]["Ki"] == 4194304
    assert info["effective"]["OutHigh"] == 1.0
    assert info["warnings"] == []
    # The same run in real values: 1 and 3 against 0.25 and 0.
    ry, rstate, _ = korvalin.run(e["p"], np.tile([1.0, 3.0], (3, 1)), np.tile([0.25, 0.0], (3, 1)), dispatch=dispatch)
    np.testing.assert_array_equal(ry, np.array(e["y"]) / 2**24)
    np.testing.assert_array_equal(rstate["ui"], np.array(e["ui"]) / 2**24)
    # Stepwise, the same bits.
    with korvalin.Block(e["p"], width=2, raw=True, dispatch=dispatch) as blk:
        for k in range(3):
            np.testing.assert_array_equal(blk.step(e["r"][k], e["fb"][k]), e["y"][k])
        state = blk.state
        np.testing.assert_array_equal(np.column_stack([state["prev"], state["ui"], state["ud"]]),
                                      np.column_stack([e["prev"][2], e["ui"][2], e["ud"][2]]))


def random_scenario(rng, scenario):
    width = int(rng.integers(1, 6))
    steps = int(rng.integers(1, 41))
    q = int(rng.integers(8, 30))
    limit = 2.0 ** (30 - q)
    v = list((rng.random(4) - 0.3) * 2) + [-rng.random() * limit, rng.random() * limit]
    if scenario % 3 == 0:  # over the whole int32 range
        r = rng.integers(-(2**31), 2**31, (steps, width), dtype=np.int64).astype(np.int32)
        fb = rng.integers(-(2**31), 2**31, (steps, width), dtype=np.int64).astype(np.int32)
    else:
        r = np.round(rng.standard_normal((steps, width)) * 2**q).astype(np.int32)
        fb = np.round(rng.standard_normal((steps, width)) * 2**q).astype(np.int32)
    return width, steps, q, v, r, fb


@pytest.mark.parametrize("scenario", range(12))
def test_random_scenarios_against_simulator(sim, tmp_path, scenario):
    rng = np.random.default_rng(20261219 + scenario)
    width, steps, q, v, r, fb = random_scenario(rng, scenario)
    input_file = tmp_path / "in.csv"
    header = ",".join([f"r{j}" for j in range(width)] + [f"fb{j}" for j in range(width)])
    np.savetxt(input_file, np.hstack([r, fb]), fmt="%d", delimiter=",", header=header, comments="")
    for dispatch in DISPATCHES:
        output_file = tmp_path / f"out-{dispatch}.csv"
        done = run_sim(sim, "--raw", "--state", "--input", str(input_file), "--output", str(output_file),
                       "--fraction-length", str(q), "--dispatch", dispatch, "--kp", text(v[0]), "--ki", text(v[1]),
                       "--ksat", text(v[2]), "--kd", text(v[3]), "--out-low", text(v[4]), "--out-high", text(v[5]))
        assert done.returncode == 0, done.stderr
        rows = read_csv(output_file)
        y, state, _ = korvalin.run(params_of(v), r, fb, fraction_length=q, raw=True, dispatch=dispatch)
        what = f"width {width}, {steps} steps, Q{q}, {dispatch}"
        np.testing.assert_array_equal(y, columns(rows, "y", width), err_msg=what)
        for name, prefix in (("prev", "prev"), ("ui", "ui"), ("ud", "ud")):
            np.testing.assert_array_equal(state[name], columns(rows, prefix, width), err_msg=what)
        # The block stepwise: the same words at every step.
        with korvalin.Block(params_of(v), width=width, fraction_length=q, raw=True, dispatch=dispatch) as blk:
            for k in range(steps):
                got = blk.step(r[k], fb[k])
                np.testing.assert_array_equal(got, columns(rows[k:k + 1], "y", width)[0], err_msg=f"{what}, step {k}")
            np.testing.assert_array_equal(blk.state["ui"], columns(rows[-1:], "ui", width)[0], err_msg=what)


def test_real_values_round_trip_through_the_q_format(sim, tmp_path):
    """Real signals: each value rounded to the nearest Q value as the
    simulator rounds its CSV input, and y read back as v * 2^-q."""
    rng = np.random.default_rng(7)
    r = rng.uniform(-3, 3, (50, 2))
    fb = rng.uniform(-3, 3, (50, 2))
    p = params_of([0.8, 0.05, 0.3, 0.4, -2, 2])
    input_file = tmp_path / "in.csv"
    # --raw reads stored integers: the input is given to it as those.
    stored_r = np.round(r * 2**24).astype(np.int32)
    stored_fb = np.round(fb * 2**24).astype(np.int32)
    np.savetxt(input_file, np.hstack([stored_r, stored_fb]), fmt="%d", delimiter=",", header="r0,r1,fb0,fb1",
               comments="")
    done = run_sim(sim, "--raw", "--input", str(input_file), "--output", str(tmp_path / "raw.csv"), "--kp", "0.8",
                   "--ki", "0.05", "--ksat", "0.3", "--kd", "0.4", "--out-low", "-2", "--out-high", "2")
    assert done.returncode == 0, done.stderr
    y, _, _ = korvalin.run(p, r, fb)
    np.testing.assert_array_equal(y * 2**24, columns(read_csv(tmp_path / "raw.csv"), "y", 2))


def test_one_dimensional_signals_and_scalar_steps():
    p = params_of([0.5, 0.1, 0.0, 0.0, -1, 1])
    r = np.ones(6)
    fb = np.linspace(0, 0.5, 6)
    y, state, info = korvalin.run(p, r, fb)
    assert y.shape == (6,) and state["ui"].shape == (6, 1)
    with korvalin.Block(p) as blk:
        stepped = [blk.step(float(a), float(b)) for a, b in zip(r, fb)]
    assert all(isinstance(v, float) for v in stepped)
    np.testing.assert_array_equal(stepped, y)
    # Lists, ints and non-contiguous or read-only arrays are taken as copies.
    wide = np.ones((6, 2))[:, ::2]
    frozen = fb.copy()
    frozen.setflags(write=False)
    np.testing.assert_array_equal(korvalin.run(p, wide[:, 0].tolist(), frozen)[0], y)


def test_info_carries_the_simulators_analysis():
    p = params_of([200.0, 0.1, 0.0, 0.0, -1, 1])  # Kp beyond Q24's range: the conversion wraps
    y, _, info = korvalin.run(p, np.ones((4, 2)), np.zeros((4, 2)))
    assert info["width"] == 2 and info["steps"] == 4
    assert [e["name"] for e in info["parameters"]] == list(korvalin.PARAMETER_NAMES)
    assert info["parameters"][0]["wraps"] is True
    assert "advice" in info["headroom"]
    assert len(info["elements"]) == 2 and "wraps" in info["elements"][0]
    assert any("--kp 200" in w for w in info["analysis_warnings"])
