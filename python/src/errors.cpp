// The package's exceptions and their translation from C++ faults.
#include "errors.h"

namespace korvalin::python {

namespace py = pybind11;

namespace {

// New references kept for the life of the process, as the module's own.
PyObject *blockErrorType = nullptr;
PyObject *hostErrorType = nullptr;
PyObject *blockWarningType = nullptr;

// The module gets a reference of its own, and the one returned stays with the file's pointer, so
// the type outlives a deletion of the module's attribute.
PyObject *newType(py::module_ &module, const char *name, PyObject *base, const char *doc) {
  const std::string qualified = std::string("korvalin.") + name;
  PyObject *type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
  if (type == nullptr) throw py::error_already_set();
  module.add_object(name, py::handle(type));
  return type;
}

}  // namespace

void defineErrors(py::module_ &module) {
  blockErrorType = newType(module, "BlockError", PyExc_RuntimeError,
                           "An error of the block, or of the host's checks of it, with the engine's message:\n"
                           "\"error in '<block path>' (<method>): <text>\".");
  hostErrorType = newType(module, "HostError", PyExc_RuntimeError,
                          "The host could not run a block at all: the module file did not load, or the model\n"
                          "as a whole failed (no block is named in the message).");
  blockWarningType = newType(module, "BlockWarning", PyExc_UserWarning,
                             "A warning the block gave, \"in '<block path>': <text>\"; each distinct text is\n"
                             "issued once per block.");
  // A fault that matches none of these handlers leaves the translator again, and pybind11 passes
  // it to the next one registered.
  py::register_exception_translator([](std::exception_ptr fault) {
    try {
      if (fault) std::rethrow_exception(fault);
    } catch (const ArgumentValueError &error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const ArgumentTypeError &error) {
      PyErr_SetString(PyExc_TypeError, error.what());
    } catch (const engine::BlockFailure &error) {
      PyErr_SetString(error.blockError() ? blockErrorType : hostErrorType, error.what());
    }
  });
}

// Needs the GIL and a fault that is not null. The order of the handlers matters: the argument
// faults and std::bad_alloc derive from std::exception, so placed after that handler they would
// all come out as RuntimeError.
void setPythonError(std::exception_ptr fault) {
  try {
    std::rethrow_exception(fault);
  } catch (py::error_already_set &error) {
    // Puts back the Python exception unchanged, such as the OverflowError scalarOf meets.
    error.restore();
  } catch (const ArgumentValueError &error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const ArgumentTypeError &error) {
    PyErr_SetString(PyExc_TypeError, error.what());
  } catch (const engine::BlockFailure &error) {
    PyErr_SetString(error.blockError() ? blockErrorType : hostErrorType, error.what());
  } catch (const py::builtin_exception &error) {
    error.set_error();
  } catch (const std::bad_alloc &) {
    PyErr_NoMemory();
  } catch (const std::exception &error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "an unknown C++ fault in korvalin");
  }
}

void warnBlockWarnings(const std::vector<std::string> &texts) {
  for (const std::string &text : texts) {
    // A nonzero result means a Python exception is already pending; it is carried on as
    // error_already_set, and the remaining texts are not issued.
    if (PyErr_WarnEx(blockWarningType, text.c_str(), 1) != 0) throw py::error_already_set();
  }
}

void raiseFailure(const engine::BlockFailure &failure) {
  // If the filter makes an exception of a warning, that exception leaves here and the failure
  // itself is not thrown.
  warnBlockWarnings(failure.warnings());
  throw failure;
}

}  // namespace korvalin::python
