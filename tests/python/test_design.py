"""korvalin.design against korvalin-sim design with the same options: the
same table, the same report, the same messages."""

import json
import subprocess

import pytest

import korvalin

# (why the row is there, options)
DESIGNS = [
    ("two gains, one of which limits the fraction length", dict(kp=[1, 2], ki=0.1, steps=100, jobs=4)),
    ("a plant axis and a wider margin, one job", dict(plant="second-order:gain=1,wn=0.1,0.2,zeta=0.4", kd=2,
                                                      margin_bits=3, steps=80, jobs=1)),
]


def command_of(options):
    args = ["design"]
    for name, value in options.items():
        if isinstance(value, list):
            value = ",".join(str(v) for v in value)
        option = "--" + name.replace("_", "-")
        args += [option] if value is True else [option, str(value)]
    return args


def run_design(sim, options, *extra):
    return subprocess.run([sim, *command_of(options), *extra, "--module", korvalin.default_module_path()],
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


def test_faults_are_value_errors_with_the_commands_message(sim):
    options = dict(fraction_length=20)
    done = run_design(sim, options)
    assert done.returncode == 2
    with pytest.raises(ValueError) as raised:
        korvalin.design(**options)
    assert "korvalin-sim design: " + str(raised.value) + "\n" == done.stderr
