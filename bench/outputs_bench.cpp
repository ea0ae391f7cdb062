// outputs/<width>: the block's mdlOutputs on a stand-in context, the whole
// per-call cost: the fraction-length query, six parameter reads and
// conversions, the port and work vector reads, and the kernel.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdio>
#include <string>

#include "bench/workload.h"
#include "sfun/korvalin.h"
#include "fixtures/block_context.h"

namespace korvalin::bench {

namespace {

void outputsBenchmark(benchmark::State &state) {
  const auto width = static_cast<std::int32_t>(state.range(0));
  testing::BlockContext c;
  const std::int32_t outputType = c.types.registerBinaryPoint(32, true, kFractionLength);
  const DialogValues values;
  const double dialog[6] = {values.kp, values.ki, values.ksat, values.kd, values.outLow, values.outHigh};
  for (std::int32_t i = 0; i < 6; ++i) c.setParam(i, dialog[i]);
  c.allocateSignals(width);
  c.outputs[0].dataTypeId = outputType;
  const StepArrays inputs(width, 1);
  c.input(0) = inputs.r;
  c.input(1) = inputs.fb;
  mdlStart(c.get());

  SimStruct *S = c.get();
  for (std::int64_t n = 0; n < kCheckedSteps; ++n) mdlOutputs(S, 0);
  if (getErrorStatus(S) != nullptr) {
    std::fprintf(stderr, "korvalin-bench: outputs/%d: the block set an error: %s\n", width, getErrorStatus(S));
    std::exit(EXIT_FAILURE);
  }
  requireSameAsReference("outputs/" + std::to_string(width),
                         referenceAfter(inputs, coefficientsOf(values, kFractionLength), kFractionLength,
                                        kCheckedSteps),
                         c.output(), c.work(0), c.work(1), c.work(2));
  for (auto _ : state) {
    mdlOutputs(S, 0);
    benchmark::ClobberMemory();
  }
  const auto steps = static_cast<std::int64_t>(state.iterations());
  state.SetItemsProcessed(steps * width);
  state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(outputsBenchmark)->Name("outputs")->Arg(1)->Arg(4096);

}  // namespace korvalin::bench
