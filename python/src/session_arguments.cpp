// Reading the session's Python arguments.
#include "session_arguments.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <pybind11/numpy.h>

#include "engine/pid_parameters.h"
#include "engine/session_values.h"
#include "errors.h"

namespace korvalin::python {

namespace py = pybind11;

namespace {

// Written by the build (python/CMakeLists.txt): the module's file name and
// where it lies from the extension's folder, in the build tree and in an
// installed tree.
constexpr const char *kModuleFileName = KORVALIN_MODULE_FILE_NAME;
constexpr const char *kBuildModuleDir = KORVALIN_BUILD_MODULE_DIR;
constexpr const char *kInstalledModuleDir = KORVALIN_INSTALLED_MODULE_DIR;

// Joins the names for messages: nothing before the first, " and " before the last, ", " before the
// others. Three names a, b, c give "a, b and c": at i = 2, i + 1 equals the size.
std::string parameterNameList() {
  std::string list;
  for (std::size_t i = 0; i < engine::kParameterTable.size(); ++i) {
    list += std::string(i == 0 ? "" : i + 1 == engine::kParameterTable.size() ? " and " : ", ") +
            engine::kParameterTable[i].name;
  }
  return list;
}

bool isNumber(py::handle value) {
  return !PyBool_Check(value.ptr()) && (PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()));
}

// A real double array of the value's shape, column-major as the host
// keeps it (a 1-D value is a row, a 0-D one 1x1).
engine::DialogParam dialogArrayOf(py::handle value, const std::string &label) {
  if (isNumber(value)) return engine::makeDialogParam(value.cast<double>());
  // ensure gives an empty handle instead of throwing when the value can't become an array, hence
  // the '\0' kind. Only float, signed and unsigned kinds pass, so True, which isNumber turned
  // away, is refused here as a boolean array, as are complex, text and object arrays.
  const py::array array = py::array::ensure(value);
  const char kind = array ? array.dtype().kind() : '\0';
  if (!array || (kind != 'f' && kind != 'i' && kind != 'u') || array.ndim() > 2) {
    throw ArgumentTypeError(label + " must be a real number or an array of real numbers (at most 2-D); got " +
                            std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  // Converts to float64 in column-major order, so that the flat copy below matches the host's
  // layout: [[1, 2], [3, 4]] is copied as 1, 3, 2, 4. An array with no elements passes with its
  // shape, and the copy does nothing.
  const auto values = py::array_t<double, py::array::f_style | py::array::forcecast>::ensure(array);
  const std::size_t rows = array.ndim() == 2 ? static_cast<std::size_t>(array.shape(0)) : 1;
  const std::size_t columns = array.ndim() == 0   ? 1
                              : array.ndim() == 1 ? static_cast<std::size_t>(array.shape(0))
                                                  : static_cast<std::size_t>(array.shape(1));
  mxArray *host = mxCreateDoubleMatrix(rows, columns, mxREAL);
  if (host == nullptr) throw std::bad_alloc();
  double *data = mxGetPr(host);
  for (std::size_t i = 0; i < rows * columns; ++i) data[i] = values.data()[i];
  return engine::adoptDialogParam(host);
}

// Turns a name into an enum value through the lookup function named, whose empty result means an
// unknown name. A value that isn't a str is a type error, an unknown name a value error, and both
// messages list the names in known.
template <typename Value>
Value choiceOf(py::handle value, const char *argumentName, std::optional<Value> (*named)(std::string_view),
               const std::string &known) {
  if (!py::isinstance<py::str>(value)) {
    throw ArgumentTypeError(std::string(argumentName) + " must be a str, one of " + known);
  }
  const std::string given = value.cast<std::string>();
  if (const std::optional<Value> choice = named(given)) return *choice;
  throw ArgumentValueError(std::string(argumentName) + " must be one of " + known + "; got '" + given + "'");
}

std::string textOf(py::handle value, const char *argumentName) {
  if (!py::isinstance<py::str>(value)) throw ArgumentTypeError(std::string(argumentName) + " must be a str");
  return value.cast<std::string>();
}

}  // namespace

DialogParameters dialogParametersOf(py::handle params, const char *argumentName) {
  const std::string name(argumentName);
  // A str also passes PyMapping_Check, since it can be subscripted, so it has to be excluded by
  // name.
  if (!PyMapping_Check(params.ptr()) || py::isinstance<py::str>(params)) {
    throw ArgumentTypeError(name + " must be a dict with the keys " + parameterNameList());
  }
  const py::object keys = py::reinterpret_steal<py::object>(PyMapping_Keys(params.ptr()));
  if (!keys) throw py::error_already_set();
  // Unknown keys are looked for before missing ones, so a misspelt key such as 'kp' is reported
  // itself, not as a missing 'Kp'.
  for (py::handle key : keys) {
    const std::string text = py::str(key);
    // text is the str() of any key, so the type is checked too: an object that merely prints as a
    // parameter name is not accepted.
    const bool known = py::isinstance<py::str>(key) &&
                       std::any_of(engine::kParameterTable.begin(), engine::kParameterTable.end(),
                                   [&](const engine::ParameterRow &row) { return text == row.name; });
    if (!known) {
      throw ArgumentValueError(name + " has a key " + std::string(py::repr(key)) +
                               " the block does not have; its keys are " + parameterNameList());
    }
  }
  DialogParameters result;
  engine::PidParameters numbers;
  bool allNumbers = true;
  // Goes by the table, not by the dict, so the arrays come out in dialog order whatever order the
  // caller wrote the keys in.
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    const char *key = row.name;
    if (PyMapping_HasKeyString(params.ptr(), key) == 0) throw ArgumentValueError(name + " has no key '" + key + "'");
    const py::object value = params[py::str(key)];
    result.arrays.push_back(dialogArrayOf(value, name + "['" + key + "']"));
    if (isNumber(value)) {
      numbers.at(row.position) = value.cast<double>();
    } else {
      allNumbers = false;
    }
  }
  // One value that isn't a plain number, even a 1x1 array, leaves numbers empty; the arrays still
  // hold every parameter.
  if (allNumbers) result.numbers = numbers;
  return result;
}

std::int32_t int32Of(py::handle value, const char *argumentName) {
  // Integer types with __index__, such as numpy.int64, are welcome; a float has none and is
  // refused. A bool does have it, so it needs its own test.
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw ArgumentTypeError(std::string(argumentName) + " must be an int");
  }
  const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!integer) throw py::error_already_set();
  int overflow = 0;
  const long long wide = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  // Two tests for two sizes: 2**70 doesn't fit a long long and sets overflow without raising,
  // while 2147483648 fits and is caught by the comparison.
  if (overflow != 0 || wide < -2147483648LL || wide > 2147483647LL) {
    throw ArgumentValueError(std::string(argumentName) + " must lie within the signed 32-bit range; got " +
                             py::str(py::handle(integer)).cast<std::string>());
  }
  return static_cast<std::int32_t>(wide);
}

// The arguments are checked in the order written, so with several bad ones the first in this order
// is reported.
engine::SessionOptions sessionOptionsOf(py::handle fractionLength, py::handle raw, py::handle dispatch,
                                        py::handle dataTypeOverride, py::handle blockPath, py::handle module) {
  engine::SessionOptions options;
  options.rawModeHint = "with raw=True";
  options.fractionLength = int32Of(fractionLength, "fraction_length");
  // Only a real bool will do: 1 and numpy.bool_ are refused. True is a single object, so comparing
  // pointers is enough below.
  if (!PyBool_Check(raw.ptr())) throw ArgumentTypeError("raw must be True or False");
  options.raw = raw.ptr() == Py_True;
  options.dispatch = choiceOf(dispatch, "dispatch", engine::dispatchNamed, engine::dispatchNameList());
  options.dataTypeOverride = choiceOf(dataTypeOverride, "data_type_override", engine::dataTypeOverrideNamed,
                                      engine::dataTypeOverrideNameList());
  options.blockPath = textOf(blockPath, "block_path");
  if (module.is_none()) {
    options.modulePath = defaultModulePath();
  } else {
    // os.fspath returns a str as it is, asks a pathlib.Path for its text, and raises TypeError for
    // something that is no path, such as an int.
    options.modulePath = py::str(py::module_::import("os").attr("fspath")(module)).cast<std::string>();
  }
  return options;
}

std::string defaultModulePath() {
  Dl_info info{};
  // dladdr looks up which loaded file holds this function's own address, and so finds the
  // extension wherever it was installed. If that fails, the bare file name is returned, with no
  // folder.
  if (dladdr(reinterpret_cast<void *>(&defaultModulePath), &info) == 0 || info.dli_fname == nullptr) {
    return kModuleFileName;
  }
  const std::filesystem::path folder = std::filesystem::path(info.dli_fname).parent_path();
  // lexically_normal resolves ".." in the text alone, without reading the disk: /a/b/../m becomes
  // /a/m.
  const std::filesystem::path inBuild = (folder / kBuildModuleDir / kModuleFileName).lexically_normal();
  const std::filesystem::path installed = (folder / kInstalledModuleDir / kModuleFileName).lexically_normal();
  std::error_code error;
  // With the error_code, exists doesn't throw on a file system error; a path that can't be
  // examined counts as absent. The installed path is chosen only when the build one is absent, so
  // the build tree wins when both exist.
  if (!std::filesystem::exists(inBuild, error) && std::filesystem::exists(installed, error)) return installed.string();
  return inBuild.string();
}

}  // namespace korvalin::python
