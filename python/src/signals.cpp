// Signals between numpy and a session's ports.
#include "signals.h"

#include "engine/session_values.h"

namespace korvalin::python {

namespace py = pybind11;

py::array signalArrayOf(py::handle value, const char *argumentName, bool raw) {
  // Kept for the life of the process: never released after Python has ended.
  static const py::handle asSignal = py::object(py::module_::import("korvalin._signals").attr("as_signal")).release();
  return asSignal(value, argumentName, raw).cast<py::array>();
}

std::string outOfRangeText(const char *argumentName, const OutOfRange &fault, std::int32_t q, bool oneStep) {
  const std::string at = oneStep ? "[" + std::to_string(fault.column) + "]"
                                 : "[" + std::to_string(fault.row) + ", " + std::to_string(fault.column) + "]";
  if (std::isnan(fault.value)) return std::string(argumentName) + at + " is not a number (NaN)";
  return std::string(argumentName) + at + " = " + py::repr(py::float_(fault.value)).cast<std::string>() + " " +
         engine::outsideQRangeText(q);
}

}  // namespace korvalin::python
