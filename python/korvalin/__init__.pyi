# Type hints of the korvalin package.
import os
from types import TracebackType
from typing import Any, Mapping, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

__version__: str
PARAMETER_NAMES: tuple[str, ...]

Parameters = Mapping[str, Union[float, int, npt.ArrayLike]]
Signal = Union[npt.ArrayLike, float, int]

class BlockError(RuntimeError): ...
class HostError(RuntimeError): ...
class BlockWarning(UserWarning): ...

def default_module_path() -> str: ...

def run(
    p: Parameters,
    r: npt.ArrayLike,
    fb: npt.ArrayLike,
    fraction_length: int = ...,
    raw: bool = ...,
    dispatch: str = ...,
    data_type_override: str = ...,
    block_path: str = ...,
    module: Optional[Union[str, "os.PathLike[str]"]] = ...,
    analysis: bool = ...,
) -> tuple[np.ndarray, dict[str, np.ndarray], dict[str, Any]]: ...

class Block:
    def __init__(
        self,
        p: Parameters,
        *,
        width: int = ...,
        fraction_length: int = ...,
        raw: bool = ...,
        dispatch: str = ...,
        data_type_override: str = ...,
        block_path: str = ...,
        module: Optional[Union[str, "os.PathLike[str]"]] = ...,
    ) -> None: ...
    def step(self, r: Signal, fb: Signal) -> Union[float, int, np.ndarray]: ...
    @property
    def state(self) -> dict[str, np.ndarray]: ...
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    @property
    def width(self) -> int: ...
    @property
    def raw(self) -> bool: ...
    @property
    def fraction_length(self) -> Optional[int]: ...
    @property
    def warnings(self) -> list[str]: ...
    def __enter__(self) -> "Block": ...
    def __exit__(
        self,
        exc_type: Optional[type[BaseException]],
        exc: Optional[BaseException],
        tb: Optional[TracebackType],
    ) -> None: ...

class Simulation:
    raw: bool
    fraction_length: int
    y: np.ndarray
    prev: np.ndarray
    ui: np.ndarray
    ud: np.ndarray
    r: np.ndarray
    fb: np.ndarray
    yf: Optional[np.ndarray]
    report: dict[str, Any]
    warnings: list[str]
    exit_status: int
    def plot(self, ax: Any = ..., elements: int = ...) -> Any: ...

def simulate(**options: Union[float, int, str, bool, "os.PathLike[str]", None]) -> Optional[Simulation]: ...

def sweep(**options: Any) -> Optional[list[dict[str, Any]]]: ...

class Design:
    fraction_length: Optional[int]
    report: dict[str, Any]
    table: str
    exit_status: int

def design(**options: Any) -> Optional[Design]: ...
