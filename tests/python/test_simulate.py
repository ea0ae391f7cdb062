"""korvalin.simulate against korvalin-sim with the same options: the same
signals, the same report, the same messages."""

import json

import numpy as np
import pytest

import korvalin
from conftest import command_of, read_csv, run_sim

LOOP = dict(plant="second-order:gain=1,wn=0.15,zeta=0.4", kp=1, ki=0.12, ksat=0.1, kd=2, out_low=-2, out_high=2,
            reference=1, steps=300, compare_float=True)


# (why the row is there, options)
SCENARIOS = [
    ("the closed loop of the README, with the float baseline", LOOP),
    ("a step change, two elements, flags dispatch, Q20", dict(step="0:1.5@20", width=2, dispatch="flags",
                                                              fraction_length=20, kp=0.8, ki=0.05, steps=120)),
    ("a first-order plant whose gains wrap", dict(plant="first-order:gain=3,tau=4", kp=150, ki=0.5, out_low=-100,
                                                  out_high=100, fraction_length=24, steps=60)),
    ("raw values and a settling band", dict(raw=True, steps=80, ki=0.2, settling_band=5)),
]


@pytest.mark.parametrize("why, options", SCENARIOS, ids=[row[0] for row in SCENARIOS])
def test_signals_and_report_equal_the_simulators(sim, tmp_path, why, options):
    report_file = tmp_path / "report.json"
    csv_file = tmp_path / "out.csv"
    done = run_sim(sim, *command_of(options), "--state", "--output", str(csv_file), "--report", str(report_file))
    assert done.returncode == 0, done.stderr
    res = korvalin.simulate(**options)
    with open(report_file) as f:
        assert res.report == json.load(f), why
    rows = read_csv(csv_file)
    width = res.y.shape[1]
    assert res.y.shape == (len(rows), width)
    scale = 1 if options.get("raw") else 2.0**res.fraction_length
    for name in ("y", "prev", "ui", "ud", "r", "fb"):
        expected = np.array([[float(row[f"{name}{j}"]) for j in range(width)] for row in rows])
        np.testing.assert_array_equal(getattr(res, name), expected, err_msg=f"{why}: {name}")
        np.testing.assert_array_equal(getattr(res, name) * scale, np.round(expected * scale))
    if options.get("compare_float"):
        expected = np.array([[float(row[f"yf{j}"]) for j in range(width)] for row in rows])
        np.testing.assert_array_equal(res.yf, expected)
    else:
        assert res.yf is None


def test_files_are_written_only_when_named(tmp_path, capfd):
    res = korvalin.simulate(steps=5, report=tmp_path / "r.json", plot=str(tmp_path / "p.svg"))
    assert capfd.readouterr().out == ""
    assert json.loads((tmp_path / "r.json").read_text()) == res.report
    assert (tmp_path / "p.svg").read_text().startswith("<svg") or "<svg" in (tmp_path / "p.svg").read_text()
    korvalin.simulate(steps=5, output=tmp_path / "o.csv")
    assert len(read_csv(tmp_path / "o.csv")) == 5


def test_open_loop_from_a_csv_file(sim, tmp_path):
    (tmp_path / "in.csv").write_text("r,fb\n1,0\n1,0.5\n0.5,0.25\n")
    res = korvalin.simulate(input=tmp_path / "in.csv", kp=0.5, ki=0.1, state=True)
    y, state, _ = korvalin.run(dict(Kp=0.5, Ki=0.1, Ksat=0, Kd=0, OutLow=-1, OutHigh=1), [1, 1, 0.5], [0, 0.5, 0.25])
    np.testing.assert_array_equal(res.y[:, 0], y)
    np.testing.assert_array_equal(res.ui, state["ui"])


# (why, options): the message is the simulator's own, without its name.
FAULTS = [
    ("a value that is no number", dict(kp="abc")),
    ("an unknown option", dict(bogus=1)),
    ("a plant out of its range", dict(plant="second-order:gain=1,wn=4,zeta=0.4")),
    ("options that exclude each other", dict(reference=1, step="0:1@3")),
    ("a reference beyond the Q range", dict(reference=1000)),
    ("a missing input file", dict(input="/nonexistent/in.csv")),
    ("a missing module", dict(module="/nonexistent/korvalin.mexa64")),
]


@pytest.mark.parametrize("why, options", FAULTS, ids=[row[0] for row in FAULTS])
def test_faults_are_value_errors_with_the_simulators_message(sim, why, options):
    args = command_of(options)
    done = run_sim(sim, *args) if "module" not in options else run_sim_without_module(sim, args)
    assert done.returncode == 2, why
    with pytest.raises(ValueError) as raised:
        korvalin.simulate(**options)
    assert "korvalin-sim: " + str(raised.value) + "\n" == done.stderr, why


def run_sim_without_module(sim, args):
    import subprocess
    return subprocess.run([sim, *args], capture_output=True, text=True, check=False)


def test_a_block_that_refuses_to_start_is_a_block_error(sim):
    done = run_sim(sim, "--fraction-length", "30", "--steps", "3")
    assert done.returncode == 1
    with pytest.raises(korvalin.BlockError) as raised:
        korvalin.simulate(fraction_length=30, steps=3)
    assert str(raised.value) + "\n" == done.stderr


def test_values_may_be_numbers_or_text():
    a = korvalin.simulate(kp=0.75, steps=20, width=np.int64(2))
    b = korvalin.simulate(kp="0.75", steps="20", width="2")
    np.testing.assert_array_equal(a.y, b.y)
    with pytest.raises(ValueError, match="--kp: '1,2' is not a finite real number"):
        korvalin.simulate(kp=[1, 2])  # a list is for the sweep's axes
    with pytest.raises(TypeError, match="kp must be a number, a list of numbers or its text; got dict"):
        korvalin.simulate(kp={"a": 1})


def test_block_warnings_are_issued():
    with pytest.warns(korvalin.BlockWarning, match="Data Type Override"):
        korvalin.simulate(steps=3, data_type_override="true-doubles")


def test_plot_draws_the_signals(tmp_path):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    res = korvalin.simulate(**LOOP)
    ax = res.plot()
    assert [line.get_label() for line in ax.get_lines()] == ["r", "fb", "y", "yf"]
    np.testing.assert_array_equal(ax.get_lines()[2].get_ydata(), res.y[:, 0])
    ax.figure.savefig(tmp_path / "plot.png")
