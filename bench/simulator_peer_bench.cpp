// simulator/peer/1000000: the run of simulator/1000000 written by hand as
// one plain C++ loop, the yardstick the simulator is held to. The loop steps
// the first-order plant and the reference controller step in line and writes
// the same CSV bytes: each value as the shortest text of its double
// (std::to_chars), with a one-entry text cache per column, into one buffer
// written to the file in large pieces. It carries none of what the
// simulator adds: no module, no host calls, no analysis model, no checks
// of its options, no temporary file renamed into place.
//
// Before anything is timed, the loop's CSV of 100,000 steps is compared
// byte for byte with korvalin-sim's CSV of the same run; a difference stops
// the benchmark. The loop then runs in a child process, timed like the
// simulator by that process' processor time as wait4 reports it, so that
// the two figures are measured alike.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/reference_step.h"
#include "bench/workload.h"
#include "engine/pid_parameters.h"

namespace korvalin::bench {

namespace {

constexpr std::int64_t kCheckedPeerSteps = 100000;
constexpr int kQ = 24;
// The run of simulator/1000000: its gains, plant and reference.
constexpr double kKp = 0.5, kKi = 0.25, kKsat = 0.125, kKd = 0.0625;
constexpr double kPlantGain = 1.0, kPlantTau = 10.0;
constexpr double kReference = 0.5;

[[noreturn]] void stop(const std::string &message) {
  std::fprintf(stderr, "korvalin-bench: simulator peer: %s\n", message.c_str());
  std::exit(EXIT_FAILURE);
}

// The last value of one column and its text.
struct CachedText {
  std::int32_t value = 0;
  std::size_t length = 0;  // 0: nothing cached yet
  char text[32];

  char *put(std::int32_t v, double scale, char *at) {
    if (length == 0 || v != value) {
      length = static_cast<std::size_t>(std::to_chars(text, text + sizeof text, static_cast<double>(v) * scale).ptr - text);
      value = v;
    }
    std::memcpy(at, text, length);
    return at + length;
  }
};

// Writes the CSV of `steps` steps to the file; false when it cannot.
bool peerRun(std::int64_t steps, const char *path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  // The dialog's limits as the simulator gives them when none are named.
  const engine::PidParameters defaults;
  const PidCoefficients c = coefficientsOf(DialogValues{kKp, kKi, kKsat, kKd, defaults.outLow, defaults.outHigh}, kQ);
  const double toReal = std::ldexp(1.0, -kQ);
  const double toStored = std::ldexp(1.0, kQ);
  // The plant discretised as the simulator does: x <- (1 - 1/tau) x + (gain/tau) u.
  const double a = 1.0 - 1.0 / kPlantTau;
  const double b = kPlantGain / kPlantTau;
  double x = 0.0;

  std::int32_t r = static_cast<std::int32_t>(std::lround(kReference * toStored));
  std::int32_t fb = 0, y = 0, prev = 0, ui = 0, ud = 0;
  const PidArrays arrays{&r, &fb, &y, &prev, &ui, &ud};
  CachedText yText, rText, fbText;

  std::vector<char> buffer(std::size_t{1} << 20);
  char *const begin = buffer.data();
  char *const flushAt = begin + buffer.size() - 128;
  char *at = begin;
  bool written = true;
  const auto flush = [&] {
    for (const char *from = begin; from < at;) {
      const ssize_t n = ::write(fd, from, static_cast<std::size_t>(at - from));
      if (n <= 0) {
        written = false;
        break;
      }
      from += n;
    }
    at = begin;
  };
  constexpr char kHeader[] = "step,y0,r0,fb0\n";
  std::memcpy(at, kHeader, sizeof kHeader - 1);
  at += sizeof kHeader - 1;
  for (std::int64_t k = 0; k < steps; ++k) {
    // The measurement rounded to the nearest stored integer, within int32.
    const double scaled = std::round(x * toStored);
    fb = scaled <= -2147483648.0 ? INT32_MIN : scaled >= 2147483647.0 ? INT32_MAX : static_cast<std::int32_t>(scaled);
    referenceStep(c, kQ, arrays, 1);
    at = std::to_chars(at, at + 24, k).ptr;
    *at++ = ',';
    at = yText.put(y, toReal, at);
    *at++ = ',';
    at = rText.put(r, toReal, at);
    *at++ = ',';
    at = fbText.put(fb, toReal, at);
    *at++ = '\n';
    if (at >= flushAt) flush();
    x = a * x + b * (static_cast<double>(y) * toReal);
  }
  flush();
  return ::close(fd) == 0 && written;
}

std::string contentsOf(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first line where the two texts differ, as "line N".
std::string firstDifference(const std::string &a, const std::string &b) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return "line " + std::to_string(line);
    if (a[i] == '\n') ++line;
  }
  return "line " + std::to_string(line) + " (one file ends there)";
}

void requireSameBytesAsSimulator(const std::filesystem::path &scratch, const std::string &tag) {
  const auto simCsv = scratch / (tag + "-sim.csv");
  const auto peerCsv = scratch / (tag + "-peer.csv");
  const std::string steps = std::to_string(kCheckedPeerSteps);
  std::vector<std::string> arguments = {
      KORVALIN_SIM_PATH, "--kp", "0.5", "--ki", "0.25", "--ksat", "0.125", "--kd", "0.0625",
      "--plant", "first-order:gain=1,tau=10", "--reference", "0.5", "--steps", steps,
      "--width", "1", "--output", simCsv.string()};
  std::vector<char *> argv;
  for (std::string &a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    stop("korvalin-sim did not run to its end");
  }
  if (!peerRun(kCheckedPeerSteps, peerCsv.c_str())) stop("cannot write " + peerCsv.string());
  const std::string expected = contentsOf(simCsv);
  const std::string actual = contentsOf(peerCsv);
  std::filesystem::remove(simCsv);
  std::filesystem::remove(peerCsv);
  if (expected != actual) {
    stop("its CSV of " + steps + " steps differs from korvalin-sim's at " + firstDifference(expected, actual));
  }
}

// The loop in a child process; its processor time (user and system).
double timedPeerRun(std::int64_t steps, const std::filesystem::path &csv) {
  const pid_t pid = fork();
  if (pid < 0) stop("cannot start the child process");
  if (pid == 0) _exit(peerRun(steps, csv.c_str()) ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    stop("cannot write " + csv.string());
  }
  const auto seconds = [](const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void simulatorPeer(benchmark::State &state) {
  const std::int64_t steps = state.range(0);
  const auto scratch = std::filesystem::temp_directory_path();
  const std::string tag = "korvalin-bench-peer-" + std::to_string(getpid());
  requireSameBytesAsSimulator(scratch, tag);
  const auto csv = scratch / (tag + ".csv");
  double processorTotal = 0;
  for (auto _ : state) {
    const double processorSeconds = timedPeerRun(steps, csv);
    state.SetIterationTime(processorSeconds);
    processorTotal += processorSeconds;
  }
  state.counters["csv_bytes"] = static_cast<double>(std::filesystem::file_size(csv));
  std::filesystem::remove(csv);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * steps);
  state.counters["steps_per_second"] = static_cast<double>(state.iterations() * steps) / processorTotal;
}

}  // namespace

BENCHMARK(simulatorPeer)
    ->Name("simulator/peer")
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace korvalin::bench
