// sweep/scaling: korvalin-sim sweep as a user runs it, over a grid of short
// closed-loop runs (200 steps, one element), once with one worker on the
// benchmark's own processor and once with one worker per core, free to run
// on every processor. The grid grows with the workers (2,000 runs per
// worker), so each worker does the same work in both. Each sweep is measured
// by the processor time of the program and its workers (user and system, as
// wait4 reports them) and by its time from start to exit. Reported: the
// processor time per run of each, and the efficiency, the one-worker
// processor time per run over the all-core one (1.0: a run costs as much
// when every core works as when one does; other programs on a shared
// machine change it little). Runs per second by the clock are examples of
// this machine's load, not a figure to judge.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

struct SweepTimes {
  double processorSeconds;  // user and system time of the program and its workers
  double clockSeconds;      // from start to exit
};

double seconds(const timeval &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// One sweep of runs * kStepsPerRun steps; with everyProcessor, the program
// may run on every processor whatever the benchmark is pinned to.
SweepTimes timedSweep(std::int64_t runs, unsigned jobs, bool everyProcessor, const std::filesystem::path &table) {
  // Kp over `runs` values from 0.0001 on: every run a different, stable loop.
  const std::string kp = "0.0001:" + std::to_string(runs) + "e-4:0.0001";
  std::vector<std::string> arguments{KORVALIN_SIM_PATH, "sweep", "--kp", kp, "--ki", "0.05", "--ksat", "0.1",
                                     "--plant", "first-order:gain=1,tau=10", "--steps", std::to_string(kStepsPerRun),
                                     "--jobs", std::to_string(jobs), "--output", table.string()};
  std::vector<char *> argv;
  for (std::string &a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) stop("cannot start the program");
  if (pid == 0) {
    if (everyProcessor) {
      cpu_set_t all;
      CPU_ZERO(&all);
      const auto online = static_cast<std::size_t>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
      for (std::size_t cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
      sched_setaffinity(0, sizeof all, &all);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    stop("the sweep failed");
  }
  const double clock = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (linesIn(table) != runs + 1) stop("the table does not hold one row per run");
  return {seconds(usage.ru_utime) + seconds(usage.ru_stime), clock};
}

void sweepScaling(benchmark::State &state) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto table = std::filesystem::temp_directory_path() / ("korvalin-bench-sweep-" + std::to_string(getpid()) + ".csv");
  SweepTimes one{}, all{};
  for (auto _ : state) {
    one = timedSweep(kRunsPerWorker, 1, false, table);
    all = timedSweep(kRunsPerWorker * cores, cores, true, table);
    state.SetIterationTime(one.processorSeconds + all.processorSeconds);
  }
  std::filesystem::remove(table);
  const double runsOne = static_cast<double>(kRunsPerWorker);
  const double runsAll = static_cast<double>(kRunsPerWorker * cores);
  state.counters["cores"] = cores;
  state.counters["cpu_us_per_run_1_job"] = one.processorSeconds / runsOne * 1e6;
  state.counters["cpu_us_per_run_all_cores"] = all.processorSeconds / runsAll * 1e6;
  state.counters["efficiency"] = (one.processorSeconds / runsOne) / (all.processorSeconds / runsAll);
  state.counters["clock_runs_per_second_1_job"] = runsOne / one.clockSeconds;
  state.counters["clock_runs_per_second_all_cores"] = runsAll / all.clockSeconds;
}

}  // namespace

BENCHMARK(sweepScaling)->Name("sweep/scaling")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace korvalin::bench
