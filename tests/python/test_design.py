"""korvalin.design against korvalin-sim design with the same options: the
same table, the same report, the same messages."""

import json
import subprocess

import pytest

import korvalin
from conftest import command_of

# (why the row is there, options)
DESIGNS = [
    ("two gains, one of which limits the fraction length", dict(kp=[1, 2], ki=0.1, steps=100, jobs=4)),
    ("a plant axis and a wider margin, one job", dict(plant="second-order:gain=1,wn=0.1,0.2,zeta=0.4", kd=2,
                                                      margin_bits=3, steps=80, jobs=1)),
]


def run_design(sim, options, *extra):
    return subprocess.run([sim, *command_of(options, "design"), *extra, "--module", korvalin.default_module_path()],
                          capture_output=True, text=True, check=False)


@pytest.mark.parametrize("why, options", DESIGNS, ids=[row[0] for row in DESIGNS])
def test_table_and_report_equal_the_commands(sim, tmp_path, why, options):
    done = run_design(sim, options, "--report", str(tmp_path / "design.json"))
    assert done.returncode == 0, done.stderr
    d = korvalin.design(**options)
    assert d.table == done.stdout, why
    with open(tmp_path / "design.json") as f:
        assert d.report == json.load(f), why
    assert d.fraction_length == d.report["recommended_fraction_length"] and d.exit_status == 0


# (why the row is there, options, the scenario file's lines or None)
FAULTS = [
    ("the command line's own fault, found by the parser", dict(fraction_length=20), None),
    ("a scenario line's fault, found when the file is read", dict(steps=50), ["--kp 1", "--bogus 3"]),
    ("a scenario its runs refuse even at Q1, found by the search", dict(reference=3e9, steps=20), None),
]


@pytest.mark.parametrize("why, options, lines", FAULTS, ids=[row[0] for row in FAULTS])
def test_faults_are_value_errors_with_the_commands_message(sim, tmp_path, why, options, lines):
    if lines is not None:
        (tmp_path / "scenarios.txt").write_text("\n".join(lines) + "\n")
        options = dict(options, scenarios=str(tmp_path / "scenarios.txt"))
    done = run_design(sim, options)
    assert done.returncode == 2, why
    with pytest.raises(ValueError) as raised:
        korvalin.design(**options)
    assert "korvalin-sim design: " + str(raised.value) + "\n" == done.stderr, why
