"""Keyword arguments as the simulator's command line."""

import numbers

import numpy as np


def option_text(name, value):
    """The value of option `name` as the command line gives it: numbers as
    their shortest decimal that reads back exactly, text as it is."""
    if isinstance(value, (bool, np.bool_)):
        raise AssertionError("flags are handled by command_line")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    if isinstance(value, str):
        return value
    if isinstance(value, (list, tuple, range, np.ndarray)):
        return ",".join(option_text(name, each) for each in value)
    if hasattr(value, "__fspath__"):
        import os
        return os.fspath(value)
    raise TypeError(f"{name} must be a number, a list of numbers or its text; got {type(value).__name__}")


def command_line(options, module_given):
    """The arguments of `options`: each name with '_' for '-', True as the
    flag alone, False and None left out (the option's default), any other
    value as --name=value; then --module with the package's module unless
    `module` is among them. The simulator's parser judges them."""
    from ._korvalin import default_module_path

    args = []
    for name, value in options.items():
        option = "--" + name.replace("_", "-")
        if value is None or value is False or (isinstance(value, np.bool_) and not value):
            continue
        if value is True or isinstance(value, np.bool_):
            args.append(option)
            continue
        args.append(option + "=" + option_text(name, value))
    if not module_given:
        args.append("--module=" + default_module_path())
    return args


def table_value(text):
    """A field of the sweep's CSV table as a Python value: an int or a float
    when it reads as one, None when empty, otherwise the text."""
    if text == "":
        return None
    try:
        return int(text)
    except ValueError:
        pass
    try:
        return float(text)
    except ValueError:
        return text
