// korvalin.Block: one block stepped inside the user's own loop, one
// mdlOutputs per step() call.
#include "block_binding.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>

#include <pybind11/numpy.h>

#include "engine/block_session.h"
#include "engine/session_values.h"
#include "errors.h"
#include "module_lock.h"
#include "session_arguments.h"
#include "signals.h"

namespace korvalin::python {

namespace py = pybind11;

namespace {

// Steps one PID block at a time for Python, turning arguments into stored integers, running the
// engine's step and turning the output back. Block owns the engine session, and its constructor
// caches the port views and scales that later steps use. A call to step() enters through
// stepMethod, fills both input ports by the scalar or the array path, steps the session and wraps
// the output. The session's presence is the open or closed state, so live() must pass before the
// session or its views are touched. defineBlock registers the class and then attaches step by
// hand.
bool isNumber(PyObject *value) { return (PyFloat_Check(value) || PyLong_Check(value)) && !PyBool_Check(value); }

// An open block holds a session and a closed one holds none; there is no way back from closed to
// open. Settings copied out of the session, such as the width and fraction length, stay readable
// after close().
class Block {
 public:
  Block(py::handle params, py::handle width, py::handle fractionLength, py::handle raw, py::handle dispatch,
        py::handle dataTypeOverride, py::handle blockPath, py::handle module) {
    ModuleLock lock;
    const engine::SessionOptions options =
        sessionOptionsOf(fractionLength, raw, dispatch, dataTypeOverride, blockPath, module);
    // The width is checked before the session exists, because both ports are sized from it and
    // step() writes element 0 without a further check.
    width_ = int32Of(width, "width");
    if (width_ < 1) throw ArgumentValueError("width must be at least 1; got " + std::to_string(width_));
    DialogParameters dialog = dialogParametersOf(params, "p");
    try {
      session_.emplace(std::move(dialog.arrays), width_, width_, options);
    } catch (const engine::BlockFailure &failure) {
      raiseFailure(failure);
    }
    raw_ = options.raw;
    // These are views into the session's own input storage, so writing through them sets the ports
    // without a copy. They are valid only while session_ holds a value.
    r_ = session_->input(0);
    fb_ = session_->input(1);
    // Raw mode leaves the three fraction lengths at 0, and the scales built from them go unused
    // there: the raw branches return before a scale is applied. Otherwise they fix the conversion;
    // at fraction length 24, for instance, 0.5 is stored as 0.5 * 2^24 = 8388608.
    qr_ = raw_ ? 0 : session_->inputFractionLength(0);
    qfb_ = raw_ ? 0 : session_->inputFractionLength(1);
    qOut_ = raw_ ? 0 : session_->outputFractionLength();
    scaleR_ = QScale(qr_);
    scaleFb_ = QScale(qfb_);
    scaleOut_ = QScale(qOut_);
    // Kept apart from qOut_ because it is also filled in raw mode and can be empty, which the
    // property shows as None.
    fractionLength_ = session_->outputFractionLengthIfAny();
    // Warnings come last, once the members are set. If the warnings filter turns one into an
    // exception, construction fails and Python gets no block.
    warnBlockWarnings(session_->takeNewWarnings());
  }

  // The reset is explicit so that it happens while the lock is held; left to member destruction,
  // it would run after the lock had been released. After close() there is nothing left to reset.
  ~Block() {
    ModuleLock lock;
    session_.reset();
  }

  // A copy's r_ and fb_ would still view the first block's session.
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;

  py::object step(py::handle r, py::handle fb) {
    ModuleLock lock;
    live();
    // The fast path needs width 1 and two plain Python numbers. If r is 0.5 and fb is an array of
    // shape (1,), both go through load() and the result is an array too. A bool also takes the
    // array path, since isNumber refuses it.
    const bool scalars = width_ == 1 && isNumber(r.ptr()) && isNumber(fb.ptr());
    if (scalars) {
      // The ports are filled in order, so a fault in fb leaves the new r in its port with no step
      // taken. The next call writes both ports again before stepping.
      r_[0] = scalarOf(r.ptr(), "r", scaleR_, qr_);
      fb_[0] = scalarOf(fb.ptr(), "fb", scaleFb_, qfb_);
    } else {
      load(r, "r", r_, scaleR_);
      load(fb, "fb", fb_, scaleFb_);
    }
    try {
      session_->step();
    } catch (const engine::BlockFailure &failure) {
      raiseFailure(failure);
    }
    // Checked after each successful step, so the list of texts is fetched only when there is
    // something to issue. A warning raised as an error here loses the output, though the step has
    // already been taken.
    if (session_->hasNewWarnings()) [[unlikely]] warnBlockWarnings(session_->takeNewWarnings());
    const std::span<const std::int32_t> y = session_->output();
    if (scalars && y.size() == 1) {
      return raw_ ? py::object(py::int_(y[0])) : py::object(py::float_(scaleOut_.real(y[0])));
    }
    return arrayOf(y);
  }

  py::dict state() const {
    ModuleLock lock;
    live();
    py::dict result;
    // The two name tables are read in parallel: entry v of kStateNames is the Python key for the
    // work vector named by entry v of kWorkVectorNames.
    for (std::size_t v = 0; v < 3; ++v) {
      result[engine::kStateNames[v]] = arrayOf(session_->workVector(korvalin::kWorkVectorNames[v]));
    }
    return result;
  }

  void close() {
    ModuleLock lock;
    // A second close() ends here, so leaving a with statement after an explicit close() does no
    // harm.
    if (!session_) return;
    try {
      session_->terminate();
    } catch (const engine::BlockFailure &failure) {
      // The session is dropped before the failure is raised, so the block counts as closed even
      // when terminating it fails.
      session_.reset();
      raiseFailure(failure);
    }
    session_.reset();
  }

  bool closed() const { return !session_; }
  std::int32_t width() const { return width_; }
  bool raw() const { return raw_; }
  py::object fractionLength() const { return fractionLength_ ? py::object(py::int_(*fractionLength_)) : py::none(); }
  py::list warnings() const {
    ModuleLock lock;
    live();
    py::list texts;
    for (const std::string &text : session_->warnings()) texts.append(text);
    return texts;
  }

 private:
  // Callers take the module lock first, so the session cannot be closed by another locked call
  // between this test and its use.
  void live() const {
    if (!session_) throw ArgumentValueError("the block is closed: make a new korvalin.Block");
  }

  std::int32_t scalarOf(PyObject *value, const char *name, const QScale &scale, std::int32_t q) const {
    if (raw_) {
      if (!PyLong_Check(value)) throw ArgumentTypeError(std::string(name) + " must be an int (a stored integer) with raw=True");
      int overflow = 0;
      // An int too wide for long long sets overflow and raises no Python error, so both tests are
      // needed: 2**70 is caught by overflow, 2**31 by the comparison with 2147483647.
      const long long wide = PyLong_AsLongLongAndOverflow(value, &overflow);
      if (overflow != 0 || wide < -2147483648LL || wide > 2147483647LL) {
        throw ArgumentValueError(std::string(name) + " = " + py::str(value).cast<std::string>() +
                                 " lies outside the signed 32-bit range");
      }
      return static_cast<std::int32_t>(wide);
    }
    const double real = PyFloat_AsDouble(value);
    // -1.0 is both a legal value and the error return, so only a pending Python error tells them
    // apart. An int too large for a double, such as 10**400, ends here with Python's own
    // OverflowError.
    if (real == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    const std::optional<std::int32_t> stored = scale.stored(real);
    if (!stored) {
      // An empty result covers NaN as well as values out of range, so NaN is picked out first to
      // get its own message.
      if (std::isnan(real)) throw ArgumentValueError(std::string(name) + " is not a number (NaN)");
      throw ArgumentValueError(std::string(name) + " = " + py::repr(py::float_(real)).cast<std::string>() + " " +
                               engine::outsideQRangeText(q));
    }
    return *stored;
  }

  void load(py::handle value, const char *name, std::span<std::int32_t> port, const QScale &scale) const {
    const py::array signal = signalArrayOf(value, name, raw_);
    // A one-dimensional array must match the width exactly, and a zero-dimensional one fits only
    // width 1. For width 3, shape (3,) passes, while (3, 1) and (1, 3) are refused although they
    // also hold three elements.
    const bool fits = signal.ndim() <= 1 && static_cast<std::size_t>(signal.size()) == port.size() &&
                      (signal.ndim() == 1 || port.size() == 1);
    if (!fits) {
      throw ArgumentValueError(std::string(name) + " must be " +
                               (port.size() == 1 ? "a number or " : "") + "an array of shape (" +
                               std::to_string(port.size()) + ",), the block's width; got shape " +
                               py::str(signal.attr("shape")).cast<std::string>());
    }
    if (raw_) {
      // The casts here and below, and the plain indexing, depend on signalArrayOf returning
      // contiguous int32 data in raw mode and doubles otherwise.
      const auto *data = static_cast<const std::int32_t *>(signal.data());
      for (std::size_t j = 0; j < port.size(); ++j) port[j] = data[j];
      return;
    }
    const auto *data = static_cast<const double *>(signal.data());
    // The whole row is converted in one call, and only a failed row is scanned again to name its
    // first bad element: {0.1, NaN, 0.2} reports index 1. storeRow() and stored() must agree on
    // what fits, or the scan would end without throwing.
    if (scale.storeRow(data, port.data(), port.size())) [[likely]] return;
    for (std::size_t j = 0; j < port.size(); ++j) {
      if (!scale.stored(data[j])) throw ArgumentValueError(outOfRangeText(name, OutOfRange{0, j, data[j]}, scale.q(), true));
    }
  }

  // The values are copied into a new array, so results the user keeps do not change when the next
  // step overwrites the session's storage.
  py::array arrayOf(std::span<const std::int32_t> values) const {
    if (raw_) {
      py::array_t<std::int32_t> out(static_cast<py::ssize_t>(values.size()));
      std::copy(values.begin(), values.end(), out.mutable_data());
      return out;
    }
    py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
    double *data = out.mutable_data();
    scaleOut_.realRow(values.data(), data, values.size());
    return out;
  }

  std::optional<engine::BlockSession> session_;
  std::int32_t width_ = 1;
  bool raw_ = false;
  std::span<std::int32_t> r_, fb_;
  std::int32_t qr_ = 0, qfb_ = 0, qOut_ = 0;
  QScale scaleR_{0}, scaleFb_{0}, scaleOut_{0};
  std::optional<std::int32_t> fractionLength_;
};

// Block.step as a method of the CPython calling convention (vectorcall):
// pybind11's general dispatcher would cost more than the step itself.
PyObject *stepMethod(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
  if (nargs != 2) {
    PyErr_Format(PyExc_TypeError, "step() takes r and fb, 2 arguments (%zd given)", nargs);
    return nullptr;
  }
  try {
    auto *instance = reinterpret_cast<py::detail::instance *>(self);
    // With pybind11's simple layout the object pointer sits in the first slot and is read
    // directly; other layouts go through the ordinary cast. A null pointer means the C++ block was
    // never constructed.
    Block *block = instance->simple_layout ? static_cast<Block *>(instance->simple_value_holder[0])
                                           : py::handle(self).cast<Block *>();
    if (block == nullptr) throw ArgumentTypeError("step() needs a korvalin.Block");
    // release() passes the new reference to the interpreter; without it the result would be
    // dropped on return.
    return block->step(args[0], args[1]).release().ptr();
  } catch (...) {
    // No C++ exception may cross into the interpreter's C code, so whatever was thrown becomes a
    // Python error and a null return.
    setPythonError(std::current_exception());
    return nullptr;
  }
}

constexpr const char *kStepDoc = R"doc(step(r, fb) -> y

One step (mdlOutputs) of the block with reference r and feedback fb: with
width 1, numbers, and y is a float (an int with raw=True); otherwise arrays of
shape (width,), and y is such an array (float64, or int32 with raw=True).
Real values are rounded to the nearest value of the port's Q format (ties
away from zero); a value outside its range, or NaN, raises ValueError naming
the element. Raises korvalin.BlockError when the block stops the model, and
ValueError once the block is closed.)doc";

// The function's real signature differs from PyCFunction, and METH_FASTCALL tells the interpreter
// how to call it. The descriptor keeps a pointer to this definition, which therefore has to be
// static.
PyMethodDef stepDefinition{"step", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&stepMethod)),
                           METH_FASTCALL, kStepDoc};

}  // namespace

void defineBlock(py::module_ &module) {
  py::class_<Block> type(module, "Block", R"doc(
Block(p, width=1, fraction_length=24, raw=False, dispatch="direct",
      data_type_override="use-local", block_path="untitled/PID Controller", module=None)

One PID block, started and stepped one step at a time inside your own loop:
the module loaded through its entry point, the block registered, its ports
propagated with a signed 32-bit fixed-point type of fraction_length proposed
on input port 0, and mdlStart run, as the host does.

    with korvalin.Block(p, width=1, fraction_length=24) as blk:
        for k in range(n):
            u = blk.step(r[k], x)     # one mdlOutputs
            x = plant(x, u)

p is a dict of the six dialog parameters Kp, Ki, Ksat, Kd, OutLow and OutHigh
(real numbers, or numeric arrays for the block to judge). width is the number
of elements of each signal. With raw=True the signals are the stored 32-bit
integers instead of real values. dispatch is "direct" (the context's method
tables) or "flags" (flag calls into mexFunction); data_type_override is the
model's Data Type Override setting ("use-local", "force-off", "true-doubles",
"true-singles"); module is the module file to load (by default the one this
package was built or installed with).

Raises korvalin.HostError when the module does not load, korvalin.BlockError
when the block refuses to start (the engine's message), ValueError or
TypeError naming the argument at fault. The block's warnings are issued as
korvalin.BlockWarning, each distinct text once per block.

Calls into the loaded module are serialised by one process-wide lock: blocks
may be used from several threads, and one steps at a time. A block is closed
(mdlTerminate) by close(), at the end of a with statement, or when it is
released.)doc");
  type.def(py::init<py::handle, py::handle, py::handle, py::handle, py::handle, py::handle, py::handle, py::handle>(),
           py::arg("p"), py::kw_only(), py::arg("width") = 1, py::arg("fraction_length") = 24, py::arg("raw") = false,
           py::arg("dispatch") = "direct", py::arg("data_type_override") = "use-local",
           py::arg("block_path") = "untitled/PID Controller", py::arg("module") = py::none())
      .def_property_readonly("state", &Block::state, R"doc(
The work vectors after the last step: a dict of 'prev' (PREV_OUT), 'ui'
(UI_REG3) and 'ud' (UD_REG3), each an array of shape (width,), real values
at the output's fraction length (int32 stored integers with raw=True).)doc")
      .def("close", &Block::close, R"doc(
close()

Terminates the block (mdlTerminate) and releases it with its model and the
loaded module. Closing a closed block does nothing; any other use of it then
raises ValueError.)doc")
      .def_property_readonly("closed", &Block::closed, "True once the block has been closed.")
      .def_property_readonly("width", &Block::width, "The number of elements of each signal.")
      .def_property_readonly("raw", &Block::raw, "True when the signals are the stored 32-bit integers.")
      .def_property_readonly("fraction_length", &Block::fractionLength,
                             "The fraction length of the block's output type (None when it has no fixed-point type).")
      .def_property_readonly("warnings", &Block::warnings,
                             "The block's warnings so far, each distinct text once, as issued.")
      .def("__enter__", [](py::object self) { return self; }, "Returns the block itself.")
      .def(
          "__exit__", [](Block &self, py::handle, py::handle, py::handle) { self.close(); },
          "Closes the block (see close()).");
  // The descriptor checks that self is an instance of this type before calling stepMethod, which
  // reinterprets self on that basis.
  const py::object step = py::reinterpret_steal<py::object>(
      PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(type.ptr()), &stepDefinition));
  if (!step) throw py::error_already_set();
  type.attr("step") = step;
}

}  // namespace korvalin::python
