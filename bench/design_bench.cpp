// design/search: korvalin-sim design as a user runs it, over 10 scenarios
// (closed loops of 1,000 steps, a step up, a step down and references of
// several sizes) at all 29 fraction lengths, 290 runs, once with one worker
// and once with one worker per core, each timed from start to exit of the
// process. Reported: the wall time and runs per second of each.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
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

constexpr int kScenarios = 10;
constexpr int kFractionLengths = 29;
constexpr int kStepsPerRun = 1000;

[[noreturn]] void stop(const std::string &message) {
  std::fprintf(stderr, "korvalin-bench: design: %s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

void writeScenarios(const std::filesystem::path &file) {
  std::ofstream out(file);
  out << "--step 0:1@10\n--step 1:-1@10\n";
  for (int k = 1; k <= kScenarios - 2; ++k) out << "--reference " << 0.25 * k << "\n";
}

// Seconds from start to exit of one design over the scenarios.
double timedDesign(unsigned jobs, const std::filesystem::path &scenarios) {
  std::vector<std::string> arguments{KORVALIN_SIM_PATH, "design", "--kp", "2.5", "--ki", "0.04", "--kd", "6",
                                     "--ksat", "0.05", "--out-low", "-3", "--out-high", "3",
                                     "--plant", "second-order:gain=1,wn=0.15,zeta=0.2",
                                     "--steps", std::to_string(kStepsPerRun), "--scenarios", scenarios.string(),
                                     "--jobs", std::to_string(jobs)};
  std::vector<char *> argv;
  for (std::string &a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) stop("cannot start the program");
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) stop("the design failed");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  posix_spawn_file_actions_destroy(&actions);
  return seconds;
}

void designSearch(benchmark::State &state) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto scenarios = std::filesystem::temp_directory_path() / ("korvalin-bench-design-" + std::to_string(getpid()) + ".txt");
  writeScenarios(scenarios);
  double one = 0, all = 0;
  for (auto _ : state) {
    one = timedDesign(1, scenarios);
    all = timedDesign(cores, scenarios);
    state.SetIterationTime(one + all);
  }
  std::filesystem::remove(scenarios);
  constexpr double kRuns = kScenarios * kFractionLengths;
  state.counters["cores"] = cores;
  state.counters["seconds_1_job"] = one;
  state.counters["seconds_all_cores"] = all;
  state.counters["runs_per_second_1_job"] = kRuns / one;
  state.counters["runs_per_second_all_cores"] = kRuns / all;
}

}  // namespace

BENCHMARK(designSearch)->Name("design/search")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace korvalin::bench
