"""korvalin: the fixed-point PID block and its simulator, from Python.

The block is the module korvalin.mexa64, loaded through its entry point and
driven by the project's simulation engine, as the host drives it:

- run(p, r, fb, ...)   the block over whole signals, one step per row
- Block(p, ...)        the block stepped inside your own loop
- simulate(**options)  the simulator korvalin-sim, in this process
- sweep(**options)     korvalin-sim sweep, on its worker processes
- design(**options)    korvalin-sim design, the fraction length by search

Errors are korvalin.BlockError (the engine's message), korvalin.HostError (a
module that does not load) and ValueError / TypeError naming the argument;
the block's warnings are issued as korvalin.BlockWarning, each distinct text
once per block.

The module keeps its warning buffers in storage shared by every block of a
loaded copy, so calls into it are serialised by one process-wide lock: any
thread may use the package, one block steps at a time, and long runs let go
of the GIL while they step.
"""

import json as _json

import numpy as _np

from ._korvalin import PARAMETER_NAMES, Block, BlockError, BlockWarning, HostError, __version__, default_module_path
from ._korvalin import _design, _run, _simulate, _sweep
from ._command_line import command_line as _command_line
from ._command_line import table_value as _table_value

__all__ = ["run", "Block", "simulate", "Simulation", "sweep", "design", "Design", "BlockError", "HostError", "BlockWarning", "__version__", "default_module_path",
           "PARAMETER_NAMES"]

# Fields of the simulator's report that run()'s info takes as they are.
_REPORT_FIELDS_SKIPPED = ("version", "exit_status", "message", "fraction_length", "closed_loop", "settling_band")


def run(p, r, fb, fraction_length=24, raw=False, dispatch="direct", data_type_override="use-local",
        block_path="untitled/PID Controller", module=None, analysis=True):
    """Runs the block over whole signals: one step (mdlOutputs) per row.

        y, state, info = korvalin.run(p, r, fb, fraction_length=24)

    p: dict of the six dialog parameters Kp, Ki, Ksat, Kd, OutLow, OutHigh
       (real numbers, or numeric arrays for the block to judge).
    r, fb: arrays of shape (N,) or (N, W): N steps of W elements (r and fb
       may differ in width where the block expands a scalar). Real values
       are rounded to the nearest value of the port's Q format (ties away
       from zero); one outside its range, or NaN, raises ValueError naming
       the element. With raw=True they are the stored 32-bit integers. Any
       numeric array or sequence is taken, copied when it is not a
       contiguous array of float64 (int32 with raw).
    fraction_length: proposed for the signed 32-bit type on input port 0.
    dispatch: "direct" or "flags"; data_type_override: "use-local",
       "force-off", "true-doubles" or "true-singles"; module: the module
       file (by default default_module_path()).

    Returns y, of r's shape (N,) or (N, W) (float64, or int32 with raw),
    state, a dict of 'prev', 'ui', 'ud' (PREV_OUT, UI_REG3, UD_REG3), each
    (N, W) after each step, and info, a dict of 'fraction_length', 'Q' and
    'effective' (the six parameters as the block stores them and the real
    values those stand for), 'warnings' (the block's), and when the
    parameters are six real numbers and both inputs as wide as the output,
    the simulator's analysis of the run under the JSON report's field names
    ('steps', 'width', 'parameters', 'total_wraps', 'first_wrap',
    'headroom' with the fraction-length 'advice', 'elements' with the wraps
    per place, limits and ranges; the analysis' own warnings as
    'analysis_warnings'). analysis=False leaves the analysis out, for speed:
    it costs more than the block's own step.

    Raises korvalin.BlockError, korvalin.HostError, ValueError or TypeError.
    Holds the module's lock for the run and lets go of the GIL while it steps.
    """
    y, prev, ui, ud, q, stored, warnings, report = _run(p, r, fb, fraction_length, raw, dispatch,
                                                        data_type_override, block_path, module,
                                                        bool(analysis))
    if _np.ndim(r) <= 1 and y.shape[1] == 1:
        y = y[:, 0]
    state = {"prev": prev, "ui": ui, "ud": ud}
    info = {"fraction_length": q, "Q": None, "effective": None, "warnings": warnings}
    if q is not None:
        info["Q"] = dict(zip(PARAMETER_NAMES, stored))
        info["effective"] = {name: value * 2.0**-q for name, value in zip(PARAMETER_NAMES, stored)}
    if report is not None:
        analysis = _json.loads(report)
        for key, value in analysis.items():
            if key == "warnings":
                info["analysis_warnings"] = value
            elif key not in _REPORT_FIELDS_SKIPPED:
                info[key] = value
    return y, state, info



class Simulation:
    """The result of simulate(): every step's signals as numpy arrays of
    shape (steps, width), real values (int32 stored integers with raw=True):

    y       the block's output        r, fb   its inputs (reference, feedback)
    prev, ui, ud  the work vectors PREV_OUT, UI_REG3, UD_REG3 after each step
    yf      the double-precision baseline's output (compare_float=True), or None

    report       the dict that --report writes (same schema and version)
    warnings     the run's warning lines, as the simulator prints them
    exit_status  the simulator's exit status (0, or 3 with fail_on_wrap when
                 the arithmetic wrapped; a stopped run raises instead)
    fraction_length  of the block's arithmetic (its output port)
    """

    def __init__(self, y, prev, ui, ud, r, fb, yf, fraction_lengths, report, warnings, exit_status, raw):
        q_r, q_fb, q_out = fraction_lengths
        self.raw = raw
        self.fraction_length = q_out
        self.y = _real(y, q_out, raw)
        self.prev = _real(prev, q_out, raw)
        self.ui = _real(ui, q_out, raw)
        self.ud = _real(ud, q_out, raw)
        self.r = _real(r, q_r, raw)
        self.fb = _real(fb, q_fb, raw)
        self.yf = yf
        self.report = report
        self.warnings = warnings
        self.exit_status = exit_status

    def plot(self, ax=None, elements=8):
        """Plots reference, feedback and output over the steps (and the
        baseline's output, dashed), of the first `elements` elements, into
        the matplotlib axes `ax` (new ones when None); returns the axes.
        matplotlib is an optional dependency: ImportError without it."""
        try:
            import matplotlib.pyplot as plt
        except ImportError as error:
            raise ImportError("Simulation.plot needs matplotlib (Debian: python3-matplotlib)") from error
        if ax is None:
            _, ax = plt.subplots()
        steps = _np.arange(self.y.shape[0])
        for j in range(min(elements, self.y.shape[1])):
            suffix = "" if self.y.shape[1] == 1 else str(j)
            ax.step(steps, self.r[:, j], where="post", label="r" + suffix)
            ax.plot(steps, self.fb[:, j], label="fb" + suffix)
            ax.step(steps, self.y[:, j], where="post", label="y" + suffix)
            if self.yf is not None:
                ax.plot(steps, self.yf[:, j], "--", label="yf" + suffix)
        ax.set_xlabel("step")
        ax.set_title(f"PID controller, Q{self.fraction_length}")
        ax.legend()
        return ax


def _real(values, q, raw):
    return values if raw else values * 2.0**-q


def simulate(**options):
    """Runs the simulator korvalin-sim in this process: its own command-line
    parser, run code, analysis and report, on its options, and returns a
    Simulation with every step's signals as numpy arrays.

        res = korvalin.simulate(plant="second-order:gain=1,wn=0.15,zeta=0.4", kp=1, ki=0.12,
                                ksat=0.1, kd=2, out_low=-2, out_high=2, reference=1, steps=300,
                                compare_float=True)
        res.y, res.r, res.fb, res.yf, res.report, res.plot()

    The options are korvalin-sim's (korvalin-sim --help lists them) with '_'
    for '-', with the same defaults, the same validation and the same
    messages: kp=1 is --kp 1, step="0:1@10" is --step 0:1@10; a value may be
    a number or the option's text. A flag (state, raw, compare_float,
    fail_on_wrap, summary) is given as True. input= reads a CSV file instead
    of closing the loop. Files are written only when named: output= (the
    CSV), plot= (the SVG), report= (the JSON report). module= names the module
    file (by default default_module_path()).

    Raises ValueError with the simulator's message for a fault in the options
    or the input, korvalin.BlockError when the block stops the model (the
    engine's message), korvalin.HostError when the module does not load. The
    block's warnings are issued as korvalin.BlockWarning. Holds the module's
    lock for the run and lets go of the GIL while it runs.
    """
    args = _command_line(options, "module" in options)
    writes = any(options.get(name) not in (None, False) for name in ("output", "plot", "report"))
    done = _simulate(args, writes, options.get("output") not in (None, False))
    if done is None:  # --help or --version, printed
        return None
    y, prev, ui, ud, r, fb, yf, qs, report, warnings, status = done
    return Simulation(y, prev, ui, ud, r, fb, yf, qs, _json.loads(report), warnings, status,
                      bool(options.get("raw")))


def sweep(**options):
    """Runs korvalin-sim sweep: the simulator over a grid of parameters, each
    run a separate simulation on the command's worker processes (forked
    from this one, each with its own copy of the module), and returns the
    table's rows as a list of dicts, in run order, with the table's fields
    (numbers as int or float, empty fields as None).

        rows = korvalin.sweep(fraction_length="20:29:1", kp="0.5:2:0.5", steps=300, jobs=8)

    The options are the sweep command's (korvalin-sim sweep --help lists
    them) and the simulator's, with '_' for '-', the same defaults,
    validation and messages: a swept option takes a value, a list
    (kp=[0.5, 1, 2] or "0.5,1,2") or a range "START:STOP:STEP". output=
    writes the table to that file too; format="jsonl" gives the JSON
    records' fields. The ranking and the fraction-length advice that the
    command prints are not printed (plot= draws the ranked metric).

    Raises ValueError with the command's message for a fault in the options,
    korvalin.BlockError naming the run and its point when a run stopped,
    korvalin.HostError when a worker crashed, KeyboardInterrupt when SIGINT
    or SIGTERM stopped it. Holds the module's lock and lets go of the GIL
    while the workers run.
    """
    import csv
    import os
    import tempfile

    with tempfile.TemporaryDirectory(prefix="korvalin-sweep-") as folder:
        given = options.get("output")
        table = os.fspath(given) if given not in (None, False, "-") else os.path.join(folder, "table")
        args = _command_line(dict(options, output=table), "module" in options)
        if _sweep(args) is None:  # --help, printed
            return None
        with open(table, newline="") as f:
            if options.get("format") == "jsonl":
                return [_json.loads(line) for line in f if line.strip()]
            return [{key: _table_value(value) for key, value in row.items()} for row in csv.DictReader(f)]


class Design:
    """The result of design():

    fraction_length  the recommended fraction length, or None when no
                     fraction length holds every scenario
    report           the dict that the command's --report writes
    table            the table the command prints: per fraction length
                     whether every scenario ran clean, the worst headroom and
                     where, the float error; then the answer
    exit_status      0 with an answer, 3 without
    """

    def __init__(self, table, report, exit_status):
        self.table = table
        self.report = report
        self.exit_status = exit_status
        self.fraction_length = report.get("recommended_fraction_length")

    def __repr__(self):
        return f"<korvalin.Design fraction_length={self.fraction_length}>"


def design(**options):
    """Runs korvalin-sim design: the fraction length chosen by running every
    scenario at every fraction length the block accepts, on the command's
    worker processes (forked from this one), and returns a Design.

        d = korvalin.design(kp=[1, 2], ki=0.1, steps=100, jobs=4)
        d.fraction_length, d.report["fraction_lengths"], print(d.table)

    The options are the design command's (korvalin-sim design --help lists
    them) and the simulator's, with '_' for '-', the same defaults,
    validation and messages; a swept option may be a list. report= and
    plot= also write the command's files.

    Raises ValueError with the command's message for a fault in the options
    or a scenario line, korvalin.BlockError when a run stopped,
    korvalin.HostError when a worker crashed, KeyboardInterrupt when SIGINT
    or SIGTERM stopped it. Holds the module's lock and lets go of the GIL
    while the workers run.
    """
    done = _design(_command_line(options, "module" in options))
    if done is None:  # --help, printed
        return None
    table, report, status = done
    return Design(table, _json.loads(report), status)
