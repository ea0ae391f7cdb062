// The engine's own step timed in this process, for the benchmark script's
// side-by-side ratios (bench/python_bench.py): the same session as run()
// uses, inputs set once, nothing converted.
#include "engine_timing.h"

#include <chrono>
#include <cstdint>

#include "engine/block_session.h"
#include "engine/block_spec.h"
#include "errors.h"
#include "module_lock.h"
#include "session_arguments.h"

namespace korvalin::python {

namespace py = pybind11;

double engineStepSeconds(std::int32_t width, std::int64_t steps) {
  if (width < 1 || steps < 1) throw ArgumentValueError("width and steps must be at least 1");
  ModuleLock lock;
  engine::SessionOptions options;
  options.modulePath = defaultModulePath();
  engine::PidParameters parameters;
  parameters.kp = 0.5;
  parameters.ki = 0.1;
  engine::BlockSession session(engine::dialogParamsOf(parameters), width, width, options);
  for (std::int32_t j = 0; j < width; ++j) {
    session.input(0)[static_cast<std::size_t>(j)] = 1 << 23;
    session.input(1)[static_cast<std::size_t>(j)] = j;
  }
  py::gil_scoped_release running;
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t k = 0; k < steps; ++k) session.step();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(steps);
}

}  // namespace korvalin::python
