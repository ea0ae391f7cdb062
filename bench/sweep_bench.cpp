// sweep/scaling: korvalin-sim sweep as a user runs it, over a grid of short
// closed-loop runs (200 steps, one element), once with one worker and once
// with one worker per core, each timed from start to exit of the process.
// The grid grows with the workers (2,000 runs per worker), so each worker
// does the same work in both. Reported: runs and steps per second of each,
// and the scaling, the all-core rate over the one-worker rate over the
// number of cores (1.0 is perfect).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace korvalin::bench {

namespace {

constexpr std::int64_t kRunsPerWorker = 2000;
constexpr std::int64_t kStepsPerRun = 200;

[[noreturn]] void stop(const std::string &message) {
  std::fprintf(stderr, "korvalin-bench: sweep: %s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

std::int64_t linesIn(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::int64_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// Seconds from start to exit of one sweep of runs * kStepsPerRun steps.
double timedSweep(std::int64_t runs, unsigned jobs, const std::filesystem::path &table) {
  // Kp over `runs` values from 0.0001 on: every run a different, stable loop.
  const std::string kp = "0.0001:" + std::to_string(runs) + "e-4:0.0001";
  std::vector<std::string> arguments{KORVALIN_SIM_PATH, "sweep", "--kp", kp, "--ki", "0.05", "--ksat", "0.1",
                                     "--plant", "first-order:gain=1,tau=10", "--steps", std::to_string(kStepsPerRun),
                                     "--jobs", std::to_string(jobs), "--output", table.string()};
  std::vector<char *> argv;
  for (std::string &a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) stop("cannot start the program");
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) stop("the sweep failed");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (linesIn(table) != runs + 1) stop("the table does not hold one row per run");
  return seconds;
}

void sweepScaling(benchmark::State &state) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto table = std::filesystem::temp_directory_path() / ("korvalin-bench-sweep-" + std::to_string(getpid()) + ".csv");
  double one = 0, all = 0;
  for (auto _ : state) {
    one = timedSweep(kRunsPerWorker, 1, table);
    all = timedSweep(kRunsPerWorker * cores, cores, table);
    state.SetIterationTime(one + all);
  }
  std::filesystem::remove(table);
  const double runsOne = static_cast<double>(kRunsPerWorker) / one;
  const double runsAll = static_cast<double>(kRunsPerWorker * cores) / all;
  state.counters["cores"] = cores;
  state.counters["runs_per_second_1_job"] = runsOne;
  state.counters["steps_per_second_1_job"] = runsOne * kStepsPerRun;
  state.counters["runs_per_second_all_cores"] = runsAll;
  state.counters["steps_per_second_all_cores"] = runsAll * kStepsPerRun;
  state.counters["scaling"] = runsAll / runsOne / cores;
}

}  // namespace

BENCHMARK(sweepScaling)->Name("sweep/scaling")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace korvalin::bench
