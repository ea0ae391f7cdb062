"""korvalin.sweep against korvalin-sim sweep with the same options: the same
rows, the same messages."""

import csv
import io
import json
import subprocess

import pytest

import korvalin
from conftest import command_of
from korvalin._command_line import table_value

# (why the row is there, options)
GRIDS = [
    ("fraction lengths by gains, on worker processes", dict(fraction_length="20:23:1", kp="0.5:2:0.5", steps=300, jobs=4)),
    ("a plant axis and the float baseline, one job", dict(plant="second-order:gain=1,wn=0.1,0.2,zeta=0.4", kd=[0, 2],
                                                          compare_float=True, steps=150, jobs=1)),
    ("gains that wrap, JSON records", dict(kp="100,200", fraction_length=24, steps=20, format="jsonl", jobs=2)),
]


def run_sweep(sim, options):
    return subprocess.run([sim, *command_of(options, "sweep"), "--module", korvalin.default_module_path()],
                          capture_output=True, text=True, check=False)


@pytest.mark.parametrize("why, options", GRIDS, ids=[row[0] for row in GRIDS])
def test_rows_equal_the_commands_table(sim, why, options):
    done = run_sweep(sim, options)
    assert done.returncode == 0, done.stderr
    if options.get("format") == "jsonl":
        expected = [json.loads(line) for line in done.stdout.splitlines()]
    else:
        expected = [{k: table_value(v) for k, v in row.items()} for row in csv.DictReader(io.StringIO(done.stdout))]
    rows = korvalin.sweep(**options)
    assert rows == expected, why
    assert [row["run"] for row in rows] == list(range(len(rows)))


def test_the_table_is_also_written_when_named(tmp_path):
    rows = korvalin.sweep(kp=[0.5, 1], steps=10, output=tmp_path / "table.csv")
    with open(tmp_path / "table.csv", newline="") as f:
        assert [{k: table_value(v) for k, v in row.items()} for row in csv.DictReader(f)] == rows


# (why, options): the message is the command's own, without its name.
FAULTS = [
    ("a range whose step leads away", dict(kp="1:0:1")),
    ("an unknown option", dict(speed=2)),
    ("a single run's report", dict(report="r.json")),
    ("a grid larger than the limit", dict(kp="0:100:1", ki="0:100:1", max_runs=10)),
]


@pytest.mark.parametrize("why, options", FAULTS, ids=[row[0] for row in FAULTS])
def test_faults_are_value_errors_with_the_commands_message(sim, why, options):
    done = run_sweep(sim, options)
    assert done.returncode == 2, why
    with pytest.raises(ValueError) as raised:
        korvalin.sweep(**options)
    assert "korvalin-sim sweep: " + str(raised.value) + "\n" == done.stderr, why


def test_a_run_that_stops_is_a_block_error_naming_it(sim):
    options = dict(fraction_length="28,30", steps=3, jobs=2)
    done = run_sweep(sim, options)
    assert done.returncode == 1
    with pytest.raises(korvalin.BlockError) as raised:
        korvalin.sweep(**options)
    assert "korvalin-sim sweep: " + str(raised.value) + "\n" == done.stderr
    assert str(raised.value).startswith("run 1 (fraction_length=30): ")
