// simulator/1000000: korvalin-sim as a user runs it, a closed loop of one
// element over 1,000,000 steps with its CSV written to a file, timed from
// start to exit of the process by its processor time (user and system, as
// wait4 reports them), which other programs on a shared machine change
// little. simulator/insight/1000000: the same run with the float baseline
// beside the block (--compare-float, its column in the CSV) and the JSON
// report, so that step metrics are gathered as well; the analysis model runs
// in both. Judged by the ratio of the two, measured in one run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvalin::bench {

namespace {

[[noreturn]] void stop(const std::string &message) {
  std::fprintf(stderr, "korvalin-bench: simulator: %s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

// Runs the program with the arguments, its standard output discarded and its
// standard error kept in errorFile; the exit status, or -1 if it did not run.
// processorSeconds: its user and system time.
int runProgram(const std::vector<std::string> &arguments, const std::string &errorFile, double &processorSeconds) {
  std::vector<char *> argv;
  for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  const auto seconds = [](const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return WEXITSTATUS(status);
}

std::string contentsOf(const std::filesystem::path &file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t linesIn(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::int64_t lines = 0;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) lines += buffer[i] == '\n' ? 1 : 0;
  }
  return lines;
}

void simulatorBenchmark(benchmark::State &state, bool insight) {
  const std::int64_t steps = state.range(0);
  const auto scratch = std::filesystem::temp_directory_path();
  const std::string tag = "korvalin-bench-" + std::to_string(getpid());
  const auto csv = scratch / (tag + ".csv");
  const auto errors = scratch / (tag + ".err");
  const auto report = scratch / (tag + ".json");
  std::vector<std::string> arguments = {
      KORVALIN_SIM_PATH, "--kp", "0.5", "--ki", "0.25", "--ksat", "0.125", "--kd", "0.0625",
      "--plant", "first-order:gain=1,tau=10", "--reference", "0.5", "--steps", std::to_string(steps),
      "--width", "1", "--output", csv.string()};
  if (insight) {
    for (const std::string &more : {std::string("--compare-float"), std::string("--report"), report.string()}) {
      arguments.push_back(more);
    }
  }
  std::uintmax_t bytes = 0;
  double processorTotal = 0;
  for (auto _ : state) {
    double processorSeconds = 0;
    const int status = runProgram(arguments, errors.string(), processorSeconds);
    if (status != 0) stop("exit status " + std::to_string(status) + ": " + contentsOf(errors));
    state.SetIterationTime(processorSeconds);
    processorTotal += processorSeconds;
    bytes = std::filesystem::file_size(csv);
    // A header line and one line per step.
    if (linesIn(csv) != steps + 1) stop("the CSV does not hold one line per step");
  }
  if (insight && !std::filesystem::exists(report)) stop("no report written");
  std::filesystem::remove(csv);
  std::filesystem::remove(errors);
  std::filesystem::remove(report);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * steps);
  state.counters["steps_per_second"] = static_cast<double>(state.iterations() * steps) / processorTotal;
  state.counters["csv_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK_CAPTURE(simulatorBenchmark, plain, false)
    ->Name("simulator")
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(simulatorBenchmark, insight, true)
    ->Name("simulator/insight")
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace korvalin::bench
