// engine/<mode>/<width>: whole model steps through the loaded module file,
// in both dispatch modes, with the heap allocations per step; and
// memory/engine/<mode>/1: resident memory after 1e5 and 1e6 steps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/process_memory.h"
#include "bench/workload.h"
#include "engine/model.h"

namespace korvalin::bench {

namespace {

using engine::Dispatch;

const char *modeName(Dispatch dispatch) { return dispatch == Dispatch::Direct ? "direct" : "flags"; }

[[noreturn]] void stop(const std::string &what, const std::string &message) {
  std::fprintf(stderr, "korvalin-bench: %s: %s\n", what.c_str(), message.c_str());
  std::exit(EXIT_FAILURE);
}

// One controller block on the module file, started, its inputs filled.
struct EngineRig {
  EngineRig(Dispatch dispatch, std::int32_t width, const std::string &what)
      : model(KORVALIN_MODULE_PATH, dispatch), inputs(width, 1) {
    engine::BlockSpec spec;
    spec.path = "bench/PID";
    const DialogValues v;
    spec.dialogParams = engine::dialogParamsOf(engine::PidParameters{v.kp, v.ki, v.ksat, v.kd, v.outLow, v.outHigh});
    spec.ports.fractionLength = kFractionLength;
    spec.ports.inputDims = engine::DimensionRecord::vector(width);
    block = model.addBlock(spec);
    if (const engine::Status s = model.initialize(); !s.ok()) stop(what, s.message());
    copyInto(model.inputSignal(block, 0), inputs.r, what);
    copyInto(model.inputSignal(block, 1), inputs.fb, what);
  }

  static void copyInto(std::span<std::int32_t> port, const std::vector<std::int32_t> &values,
                       const std::string &what) {
    if (port.size() != values.size()) stop(what, "the input port has another width");
    std::copy(values.begin(), values.end(), port.begin());
  }

  std::vector<std::int32_t> contents(std::span<const std::int32_t> data) const {
    return {data.begin(), data.end()};
  }

  // The output and state against the reference after the same number of steps.
  void requireReference(const std::string &what, std::int64_t steps) {
    requireSameAsReference(what + " after " + std::to_string(steps) + " steps",
                           referenceAfter(inputs, coefficientsOf(DialogValues{}, kFractionLength), kFractionLength,
                                          steps),
                           contents(model.outputSignal(block)), contents(model.workVector(block, "PREV_OUT")),
                           contents(model.workVector(block, "UI_REG3")), contents(model.workVector(block, "UD_REG3")));
  }

  engine::Model model;
  StepArrays inputs;
  engine::BlockId block{};
};

void engineBenchmark(benchmark::State &state, Dispatch dispatch) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  const std::string what = std::string("engine/") + modeName(dispatch) + "/" + std::to_string(width);
  EngineRig rig(dispatch, width, what);
  for (std::int64_t n = 0; n < kCheckedSteps; ++n) {
    if (!rig.model.step().ok()) stop(what, rig.model.stopStatus().message());
  }
  rig.requireReference(what, kCheckedSteps);
  const std::uint64_t allocationsBefore = allocationCount();
  for (auto _ : state) {
    const engine::Status s = rig.model.step();
    if (!s.ok()) stop(what, s.message());
  }
  const std::uint64_t allocations = allocationCount() - allocationsBefore;
  const auto steps = static_cast<std::int64_t>(state.iterations());
  state.SetItemsProcessed(steps * width);
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
  state.counters["allocations_per_step"] = static_cast<double>(allocations) / static_cast<double>(steps);
}

// Steps in two stretches, 1e5 and then 9e5 more, with the memory after each.
void memoryBenchmark(benchmark::State &state, Dispatch dispatch) {
  const std::string what = std::string("memory/engine/") + modeName(dispatch) + "/1";
  constexpr std::int64_t kFirst = 100000;
  constexpr std::int64_t kTotal = 1000000;
  for (auto _ : state) {
    EngineRig rig(dispatch, 1, what);
    const std::uint64_t allocationsBefore = allocationCount();
    for (std::int64_t n = 0; n < kFirst; ++n) {
      if (!rig.model.step().ok()) stop(what, rig.model.stopStatus().message());
    }
    const std::uint64_t allocationsFirst = allocationCount() - allocationsBefore;
    const std::int64_t residentFirst = residentKib();
    const std::int64_t peakFirst = peakResidentKib();
    const std::uint64_t allocationsRestBefore = allocationCount();
    for (std::int64_t n = kFirst; n < kTotal; ++n) {
      if (!rig.model.step().ok()) stop(what, rig.model.stopStatus().message());
    }
    const std::uint64_t allocationsRest = allocationCount() - allocationsRestBefore;
    state.counters["rss_kib_at_1e5"] = static_cast<double>(residentFirst);
    state.counters["rss_kib_at_1e6"] = static_cast<double>(residentKib());
    state.counters["peak_rss_kib_at_1e5"] = static_cast<double>(peakFirst);
    state.counters["peak_rss_kib_at_1e6"] = static_cast<double>(peakResidentKib());
    state.counters["allocations_in_1e6_steps"] = static_cast<double>(allocationsFirst + allocationsRest);
    rig.requireReference(what, kTotal);
  }
}

}  // namespace

BENCHMARK_CAPTURE(engineBenchmark, direct, Dispatch::Direct)->Name("engine/direct")->Arg(1)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(engineBenchmark, flags, Dispatch::Flags)->Name("engine/flags")->Arg(1)->Arg(64);
BENCHMARK_CAPTURE(memoryBenchmark, direct, Dispatch::Direct)
    ->Name("memory/engine/direct/1")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(memoryBenchmark, flags, Dispatch::Flags)
    ->Name("memory/engine/flags/1")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace korvalin::bench
