"""korvalin: the fixed-point PID block and its simulator, from Python.

The block is the module korvalin.mexa64, loaded through its entry point and
driven by the project's simulation engine, as the host drives it:

- run(p, r, fb, ...)   the block over whole signals, one step per row
- Block(p, ...)        the block stepped inside your own loop
- simulate(**options)  the simulator korvalin-sim, in this process
- sweep(**options)     korvalin-sim sweep, on its worker processes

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
from ._korvalin import _run

__all__ = ["run", "Block", "BlockError", "HostError", "BlockWarning", "__version__", "default_module_path",
           "PARAMETER_NAMES"]

# Fields of the simulator's report that run()'s info takes as they are.
_REPORT_FIELDS_SKIPPED = ("version", "exit_status", "message", "fraction_length", "closed_loop", "settling_band")


def run(p, r, fb, fraction_length=24, raw=False, dispatch="direct", data_type_override="use-local",
        block_path="untitled/PID Controller", module=None):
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
    'analysis_warnings').

    Raises korvalin.BlockError, korvalin.HostError, ValueError or TypeError.
    Holds the module's lock for the run and lets go of the GIL while it steps.
    """
    y, prev, ui, ud, q, stored, warnings, report = _run(p, r, fb, fraction_length, raw, dispatch,
                                                        data_type_override, block_path, module)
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

