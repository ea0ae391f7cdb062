// scenario/...: the cost of one step of what surrounds the block in a
// closed loop, for one element: the sensor's measurement and the process's
// advance under a held input, for each kind of plant beside today's two, for
// dead time, for noise, for the converter and for disturbances. The input is
// read from a volatile so that no step folds away; stepProcess is the
// function bench/scenario_instruction_counts.sh counts under callgrind.
#include <benchmark/benchmark.h>

#include <string>

#include "sim/run/options.h"
#include "sim/scenario/process.h"

namespace korvalin::bench {

namespace {

volatile double gInput = 0.25;

sim::ProcessSpec processOf(const std::string &plant, const std::vector<std::string> &extra) {
  std::vector<std::string> arguments{"korvalin-sim", "--plant", plant};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::vector<const char *> argv;
  for (const std::string &a : arguments) argv.push_back(a.c_str());
  return sim::processOf(*sim::parseOptions(static_cast<int>(argv.size()), argv.data()));
}

[[gnu::noinline]] double stepProcess(sim::Process &process, std::int64_t k) {
  const double measured = process.measurement(k, 0);
  process.advance(k, 0, gInput - 0.001 * measured);
  return measured;
}

[[gnu::noinline]] void scenarioBenchmark(benchmark::State &state, const std::string &plant, const std::vector<std::string> &extra) {
  sim::Process process(processOf(plant, extra), 1);
  std::int64_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(stepProcess(process, k++));
  state.SetItemsProcessed(state.iterations());
}

const std::string kFirst = "first-order:gain=1,tau=10";

}  // namespace

BENCHMARK_CAPTURE(scenarioBenchmark, first_order, kFirst, {})->Name("scenario/first-order");
BENCHMARK_CAPTURE(scenarioBenchmark, second_order, "second-order:gain=1,wn=0.15,zeta=0.4", {})
    ->Name("scenario/second-order");
BENCHMARK_CAPTURE(scenarioBenchmark, tf2, "tf:num=[0.5 0.2],den=[1 -1.2 0.36]", {})->Name("scenario/tf-order-2");
BENCHMARK_CAPTURE(scenarioBenchmark, tf10, "tf:num=[1],den=[1 0 0 0 0 0 0 0 0 0 0.5]", {})->Name("scenario/tf-order-10");
BENCHMARK_CAPTURE(scenarioBenchmark, ctf2, "ctf:num=[0.0225],den=[1 0.12 0.0225]", {})->Name("scenario/ctf-order-2");
BENCHMARK_CAPTURE(scenarioBenchmark, ctf10, "ctf:num=[1],den=[1 10 45 120 210 252 210 120 45 10 1]", {})
    ->Name("scenario/ctf-order-10");
BENCHMARK_CAPTURE(scenarioBenchmark, delay, kFirst + ",delay=20", {})->Name("scenario/first-order-delay-20");
BENCHMARK_CAPTURE(scenarioBenchmark, gaussian, kFirst, {"--noise", "gaussian:0.01"})->Name("scenario/gaussian-noise");
BENCHMARK_CAPTURE(scenarioBenchmark, uniform, kFirst, {"--noise", "uniform:0.01"})->Name("scenario/uniform-noise");
BENCHMARK_CAPTURE(scenarioBenchmark, adc, kFirst, {"--adc", "12:-2:2"})->Name("scenario/adc-12-bits");
BENCHMARK_CAPTURE(scenarioBenchmark, disturbances, kFirst,
                  {"--disturbance", "step:0.1@50", "--disturbance", "sine:0.05@40"})
    ->Name("scenario/step-and-sine-disturbance");

}  // namespace korvalin::bench
