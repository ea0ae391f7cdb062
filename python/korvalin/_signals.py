"""Signals from Python values to the arrays the engine side reads."""

import numpy as np

_INT32_LOW = -(2**31)
_INT32_HIGH = 2**31 - 1


def _at(index, ndim):
    return "[" + ", ".join(str(int(i)) for i in index) + "]" if ndim else ""


def as_signal(value, name, raw):
    """The signal `value` as a C-contiguous array of at most two dimensions:
    float64 real values, or with raw the int32 stored integers. A copy is
    made when the value is not already such an array (another dtype, not
    contiguous, read-only arrays are read as they are). Raises TypeError for
    a dtype that is not numeric (or not integer with raw) and ValueError for
    more than two dimensions or a stored integer outside the int32 range,
    naming the argument and the element."""
    array = np.asarray(value)
    kind = array.dtype.kind
    if raw:
        if kind not in "iu":
            raise TypeError(f"{name} must hold integers (the stored 32-bit integers) with raw=True; "
                            f"got dtype {array.dtype}")
    elif kind not in "iuf":
        raise TypeError(f"{name} must hold real numbers (float or int); got dtype {array.dtype}")
    if array.ndim > 2:
        raise ValueError(f"{name} must have shape (N,) or (N, W); got shape {array.shape}")
    if raw:
        if array.dtype != np.int32 and array.size:
            outside = (array < _INT32_LOW) | (array > _INT32_HIGH)
            if outside.any():
                index = np.argwhere(outside)[0] if array.ndim else ()
                bad = array[tuple(index)] if array.ndim else array[()]
                raise ValueError(f"{name}{_at(index, array.ndim)} = {bad} lies outside the signed 32-bit range")
        return np.ascontiguousarray(array, dtype=np.int32)
    return np.ascontiguousarray(array, dtype=np.float64)
