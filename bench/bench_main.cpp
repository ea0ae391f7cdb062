// korvalin-bench: checks the kernel against the reference, then runs the
// benchmarks with Google Benchmark's usual arguments.
#include <benchmark/benchmark.h>

#include "bench/bench_checks.h"

int main(int argc, char **argv) {
  korvalin::bench::checkKernelAgainstReference();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
