// korvalin.simulate's engine side: the simulator's command line parsed by
// its own parser and run by its own run code, in this process, with every
// step's values kept for numpy.
#include "simulate_binding.h"

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>

#include "command_binding.h"
#include "errors.h"
#include "module_lock.h"
#include "sim/report/json_report.h"
#include "sim/run/options.h"
#include "sim/run/simulation.h"
#include "sim/text/usage_error.h"

namespace korvalin::python {

namespace py = pybind11;

namespace {

// The steps of one run in memory, row after row.
class Recording : public sim::StepRecorder {
 public:
  void start(std::size_t width, std::int32_t referenceQ, std::int32_t feedbackQ, std::int32_t outputQ) override {
    width_ = width;
    q_ = {referenceQ, feedbackQ, outputQ};
  }
  void record(const sim::StepRecord &step) override {
    for (std::size_t s = 0; s < kSignals; ++s) {
      const std::span<const std::int32_t> values = spanOf(step, s);
      signals_[s].insert(signals_[s].end(), values.begin(), values.end());
    }
    baseline_.insert(baseline_.end(), step.yf.begin(), step.yf.end());
    ++steps_;
  }

  py::array signal(std::size_t s) const { return arrayOf<std::int32_t>(signals_[s]); }
  py::object baseline() const { return baseline_.empty() ? py::object(py::none()) : arrayOf<double>(baseline_); }
  py::tuple fractionLengths() const { return py::make_tuple(q_[0], q_[1], q_[2]); }

  // y, prev, ui, ud, r, fb.
  static constexpr std::size_t kSignals = 6;

 private:
  static std::span<const std::int32_t> spanOf(const sim::StepRecord &step, std::size_t s) {
    switch (s) {
      case 0: return step.y;
      case 1: return step.prev;
      case 2: return step.ui;
      case 3: return step.ud;
      case 4: return step.r;
      default: return step.fb;
    }
  }
  template <typename Value>
  py::array arrayOf(const std::vector<Value> &values) const {
    py::array_t<Value> out({steps_, width_});
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
  }

  std::size_t width_ = 0, steps_ = 0;
  std::array<std::int32_t, 3> q_{};
  std::array<std::vector<std::int32_t>, kSignals> signals_;
  std::vector<double> baseline_;
};

}  // namespace

py::object simulateRun(const std::vector<std::string> &args, bool writeOutputs, bool writeCsv) {
  ModuleLock lock;
  const std::optional<sim::SimOptions> options = commandOptions("korvalin-sim", args, sim::parseOptions);
  if (!options) return py::none();

  Recording recording;
  std::vector<std::string> blockWarnings;
  sim::RunHooks hooks;
  hooks.writeOutputs = writeOutputs;
  hooks.writeCsv = writeCsv;
  hooks.printMessages = false;
  hooks.stepMetrics = true;  // the report holds every figure, as with --report
  hooks.recorder = &recording;
  hooks.blockWarning = [&](const std::string &text) { blockWarnings.push_back(text); };
  std::optional<sim::RunResult> result;
  std::optional<std::string> usageFault;
  {
    py::gil_scoped_release running;  // the lock still held
    try {
      result = sim::simulateOnce(*options, hooks);
    } catch (const sim::UsageError &error) {
      usageFault = error.what();
    }
  }
  warnBlockWarnings(blockWarnings);
  if (usageFault) throw ArgumentValueError(*usageFault);
  if (result->exitStatus == sim::kExitModelStopped) {
    // A message naming a block is the block's (or the host's check of it);
    // otherwise the model as a whole failed, such as a module not loading.
    const bool blockError = result->message.rfind("error in '", 0) == 0;
    throw engine::BlockFailure(result->message, blockError);
  }
  py::list warnings;
  for (const std::string &text : result->warnings) warnings.append(text);
  return py::make_tuple(recording.signal(0), recording.signal(1), recording.signal(2), recording.signal(3),
                        recording.signal(4), recording.signal(5), recording.baseline(), recording.fractionLengths(),
                        py::str(sim::reportText(*result)), warnings, result->exitStatus);
}

}  // namespace korvalin::python
