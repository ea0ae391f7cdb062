// korvalin.run's engine side: the block over whole signals, one mdlOutputs
// per row, with the simulator's analysis beside it.
#include "run_binding.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_session.h"
#include "engine/session_values.h"
#include "errors.h"
#include "module_lock.h"
#include "session_arguments.h"
#include "signals.h"
#include "sim/analysis/run_analysis.h"
#include "sim/analysis/run_result.h"
#include "sim/report/json_report.h"

namespace korvalin::python {

namespace py = pybind11;

namespace {

// One signal read as a table: a row for each step, a column for each element.
struct Shape {
  std::size_t steps, width;
};

// A 0-D signal is one step of one element, and a 1-D signal is a column: 5 values give 5 steps of
// width 1. Dialog parameters are read the other way, a 1-D value there being a row.
Shape shapeOf(const py::array &signal) {
  if (signal.ndim() == 0) return Shape{1, 1};
  const auto steps = static_cast<std::size_t>(signal.shape(0));
  return Shape{steps, signal.ndim() == 2 ? static_cast<std::size_t>(signal.shape(1)) : 1};
}

// Always 2-D, so a 1-D input of 5 values still gives 5x1 results. The element type has to follow
// the same raw flag that store gets, since store casts the bare pointer by it. The contents start
// uninitialised: each row is filled by its step, and a run that stops early throws instead of
// returning the arrays.
py::array resultArray(std::size_t steps, std::size_t width, bool raw) {
  if (raw) return py::array_t<std::int32_t>({steps, width});
  return py::array_t<double>({steps, width});
}

// Loads step k of a signal into the port; the first real value outside the
// Q range, if any.
std::optional<OutOfRange> load(const void *data, std::size_t k, std::span<std::int32_t> port, bool raw,
                               const QScale &scale) {
  // Rows lie one after another in a C-contiguous signal, so with width 3 step 2 starts at element
  // 6.
  const std::size_t width = port.size();
  // Raw words go in unchanged: every int32 is a valid stored integer, so raw mode can't produce an
  // OutOfRange.
  if (raw) {
    const auto *values = static_cast<const std::int32_t *>(data) + k * width;
    std::copy(values, values + width, port.begin());
    return std::nullopt;
  }
  const auto *values = static_cast<const double *>(data) + k * width;
  if (width == 1) {  // inline: most steps of a scalar block are this
    const std::optional<std::int32_t> stored = scale.stored(values[0]);
    if (!stored) [[unlikely]] return OutOfRange{k, 0, values[0]};
    port[0] = *stored;
    return std::nullopt;
  }
  // The whole row is converted in one call, which says only whether it succeeded. After a refusal
  // the loop below goes through the row again to find the first bad column for the message.
  if (scale.storeRow(values, port.data(), width)) [[likely]] return std::nullopt;
  for (std::size_t j = 0; j < width; ++j) {
    if (!scale.stored(values[j])) return OutOfRange{k, j, values[j]};
  }
  return std::nullopt;  // not reached: storeRow refuses only what stored refuses
}

// The reverse of load: writes row k of a result array, as words when raw and otherwise as reals at
// the fraction length of scale. The width comes from the span, so an output and a work vector of
// different widths each need an array made for their own width.
void store(void *data, std::size_t k, std::span<const std::int32_t> values, bool raw, const QScale &scale) {
  const std::size_t width = values.size();
  if (raw) {
    std::copy(values.begin(), values.end(), static_cast<std::int32_t *>(data) + k * width);
  } else if (width == 1) {
    static_cast<double *>(data)[k] = scale.real(values[0]);
  } else {
    scale.realRow(values.data(), static_cast<double *>(data) + k * width, width);
  }
}

// The simulator's analysis when it can describe the run: six real numbers
// as parameters, both inputs as wide as the output and the work vectors.
std::optional<sim::RunAnalysis> analysisOf(const DialogParameters &params, const engine::BlockSession &session,
                                           std::size_t width0, std::size_t width1, std::int32_t q0,
                                           std::int32_t q1, std::int32_t qOut, sim::RunResult &result) {
  // numbers is empty as soon as one parameter came as an array. Returning nothing here doesn't
  // stop the run: it goes on without the analysis, and the report stays None.
  if (!params.numbers || width0 != width1 || session.output().size() != width0) return std::nullopt;
  for (const char *name : korvalin::kWorkVectorNames) {
    if (session.workVector(name).size() != width0) return std::nullopt;
  }
  sim::AnalysisSettings settings;
  settings.parameters = *params.numbers;
  return std::optional<sim::RunAnalysis>(std::in_place, settings, width0, false, qOut, q0, q1, true, result);
}

}  // namespace

py::tuple runBlock(py::handle params, py::handle r, py::handle fb, py::handle fractionLength, py::handle raw,
                   py::handle dispatch, py::handle dataTypeOverride, py::handle blockPath, py::handle module,
                   bool withAnalysis) {
  // Declared first so that it is destroyed last, after the session and the dialog arrays, on a
  // normal return and on every throw.
  ModuleLock lock;  // also over the host arrays made and released here
  const engine::SessionOptions options =
      sessionOptionsOf(fractionLength, raw, dispatch, dataTypeOverride, blockPath, module);
  const DialogParameters dialog = dialogParametersOf(params, "p");
  const py::array rs = signalArrayOf(r, "r", options.raw);
  const py::array fbs = signalArrayOf(fb, "fb", options.raw);
  const Shape shape0 = shapeOf(rs), shape1 = shapeOf(fbs);
  // Only the step counts must agree; the widths may differ here. Zero steps pass as well: the loop
  // doesn't run and the results have no rows.
  if (shape0.steps != shape1.steps) {
    throw ArgumentValueError("r and fb must have as many rows (steps): r has " + std::to_string(shape0.steps) +
                             ", fb has " + std::to_string(shape1.steps));
  }
  if (shape0.width == 0 || shape1.width == 0) throw ArgumentValueError("r and fb must have at least one column (element)");
  // Both widths are narrowed to int32 for the session below, so anything above 2^31 - 1 has to be
  // refused first.
  if (shape0.width > 0x7fffffffu || shape1.width > 0x7fffffffu) throw ArgumentValueError("r and fb have too many columns");
  const std::size_t steps = shape0.steps;

  // An optional, so that the session can be built inside the try, outlive it, and be ended
  // explicitly before the return.
  std::optional<engine::BlockSession> session;
  try {
    session.emplace(dialog.arrays, static_cast<std::int32_t>(shape0.width), static_cast<std::int32_t>(shape1.width),
                    options);
  } catch (const engine::BlockFailure &failure) {
    raiseFailure(failure);
  }
  warnBlockWarnings(session->takeNewWarnings());
  const bool rawMode = options.raw;
  // In raw mode the zeros scale nothing, because load and store then copy words and ignore their
  // QScale.
  const std::int32_t q0 = rawMode ? 0 : session->inputFractionLength(0);
  const std::int32_t q1 = rawMode ? 0 : session->inputFractionLength(1);
  const std::int32_t qOut = rawMode ? 0 : session->outputFractionLength();
  // Kept apart from qOut, which is 0 in raw mode: this one tells whether there is an output
  // fraction length at all. Without it there is no analysis, and the fraction length and stored
  // parameters are returned as None.
  const std::optional<std::int32_t> q = session->outputFractionLengthIfAny();

  const std::size_t outWidth = session->output().size();
  py::array y = resultArray(steps, outWidth, rawMode);
  std::array<py::array, 3> state;
  for (std::size_t v = 0; v < 3; ++v) {
    state[v] = resultArray(steps, session->workVector(korvalin::kWorkVectorNames[v]).size(), rawMode);
  }
  // Declared before the analysis, which is given a reference to it, so that it outlives the
  // analysis.
  sim::RunResult result;
  std::optional<sim::RunAnalysis> analysis =
      q && withAnalysis ? analysisOf(dialog, *session, shape0.width, shape1.width, q0, q1, *q, result) : std::nullopt;

  // The run itself without the GIL (the lock still held); what it met is
  // raised after it.
  std::optional<OutOfRange> fault;
  // Set together with fault, and read only when fault is set.
  const char *faultArgument = nullptr;
  std::optional<engine::BlockFailure> failure;
  std::optional<std::string> disagreement;
  {
    // All the numpy pointers are taken while the GIL is still held; the loop then works on plain
    // memory and touches no Python object.
    const void *rData = rs.data(), *fbData = fbs.data();
    void *yData = y.mutable_data();
    std::array<void *, 3> stateData{state[0].mutable_data(), state[1].mutable_data(), state[2].mutable_data()};
    // The block's arrays stay where start put them.
    const std::span<std::int32_t> r0 = session->input(0), fb0 = session->input(1);
    const std::span<const std::int32_t> yOut = session->output();
    std::array<std::span<const std::int32_t>, 3> work;
    for (std::size_t v = 0; v < 3; ++v) work[v] = session->workVector(korvalin::kWorkVectorNames[v]);
    // The three work vectors are converted with scaleOut too: state is reported at the output's
    // fraction length.
    const QScale scaleR(q0), scaleFb(q1), scaleOut(qOut);
    py::gil_scoped_release running;
    // A BlockFailure is only copied inside this scope. Turning it into a Python exception needs
    // the GIL, which comes back when the scope ends.
    try {
      for (std::size_t k = 0; k < steps; ++k) {
        // r is loaded before fb, so when both are out of range in the same row, r is the one
        // named. The step is not taken for a row with a fault.
        if ((fault = load(rData, k, r0, rawMode, scaleR))) {
          faultArgument = "r";
          break;
        }
        if ((fault = load(fbData, k, fb0, rawMode, scaleFb))) {
          faultArgument = "fb";
          break;
        }
        session->step();
        store(yData, k, yOut, rawMode, scaleOut);
        for (std::size_t v = 0; v < 3; ++v) store(stateData[v], k, work[v], rawMode, scaleOut);
        if (analysis) {
          const sim::BlockStep block{r0, fb0, yOut, work[0], work[1], work[2]};
          // The first disagreement ends the run, so the text names the earliest step at which it
          // was found.
          if (const std::optional<sim::Disagreement> d = analysis->step(static_cast<std::int64_t>(k), block)) {
            disagreement = sim::disagreementText(options.blockPath, static_cast<std::int64_t>(k), *d);
            break;
          }
        }
      }
    } catch (const engine::BlockFailure &stopped) {
      failure.emplace(stopped);
    }
  }
  // At most one of failure, fault and disagreement is set, since each of them ends the loop at
  // once.
  if (failure) raiseFailure(*failure);
  if (fault) {
    // The warnings are taken before the throw, because the session is destroyed as the exception
    // leaves.
    warnBlockWarnings(session->takeNewWarnings());
    // Faults arise only with real values, so q0 and q1 are the inputs' own fraction lengths here.
    // The last argument, false, asks for the row as well as the column, as in r[3, 0].
    throw ArgumentValueError(outOfRangeText(faultArgument, *fault, faultArgument[0] == 'r' ? q0 : q1, false));
  }
  if (disagreement) {
    warnBlockWarnings(session->takeNewWarnings());
    throw engine::BlockFailure(*disagreement, true);
  }
  warnBlockWarnings(session->takeNewWarnings());
  py::object report = py::none();
  if (analysis) {
    // Reached only when every step ran, so the count is the full number of steps. The report text
    // is made last, from the completed result.
    analysis->finish(static_cast<std::int64_t>(steps));
    result.steps = static_cast<std::int64_t>(steps);
    report = py::str(sim::reportText(result));
  }
  // Copied out because the session is gone by the time the Python list is built.
  std::vector<std::string> warnings = session->warnings();
  py::object fractionLengthResult = py::none(), stored = py::none();
  if (q) {
    py::list values;
    // The parameters as stored integers at the output's fraction length, worked out from the
    // dialog arrays.
    for (const std::int32_t v : engine::effectiveParameters(dialog.arrays, *q)) values.append(v);
    fractionLengthResult = py::int_(*q);
    stored = values;
  }
  // Called explicitly so that a failure while ending the block is raised like one from its start.
  try {
    session->terminate();
  } catch (const engine::BlockFailure &stopped) {
    raiseFailure(stopped);
  }
  session.reset();
  py::list warningList;
  for (const std::string &text : warnings) warningList.append(text);
  return py::make_tuple(y, state[0], state[1], state[2], fractionLengthResult, stored, warningList, report);
}

}  // namespace korvalin::python
