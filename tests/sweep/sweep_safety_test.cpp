// What a hostile or unlucky environment does to a sweep: per-run files that
// are the sweep's own inputs or outputs, links planted in a shared folder,
// inputs without end, grids too large to hold, signals, workers that die or
// stop, and modules that abort.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "program_run.h"
#include "sim/text/quoted_text.h"

namespace korvalin::sim::testing {
namespace {

namespace fs = std::filesystem;

ProgramResult runSweep(const std::vector<std::string> &arguments, const std::string &standardInput = "") {
  std::vector<std::string> all{"sweep"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  ProgramResult result = runSimulator(all, standardInput);
  std::erase(result.err, '\r');
  return result;
}

// Every file of the directory tree with its bytes, links as their targets.
std::map<std::string, std::string> treeOf(const fs::path &root) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_string();
    if (fs::is_symlink(entry.symlink_status())) {
      contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(entry.symlink_status())) {
      contents[name] = readFile(entry.path());
    } else {
      contents[name] = "<folder>";
    }
  }
  return contents;
}

const char *const kSignals = "r,fb\n0.5,0\n0.25,0.125\n";

// A per-run file is written by its run; no other input or output of the
// sweep may be one, by any name.
TEST(SweepFiles, APerRunFileThatIsAnInputOrOutputOfTheSweepIsRefused) {
  struct Case {
    const char *why;
    std::vector<std::string> arguments;  // relative to the directory
    std::string message;
  };
  // A per-run file as the sweep names it: the folder as given, joined with the run's file name.
  const auto member = [](const char *name) { return quotedFileName((fs::path("rd") / name).string()); };
  const std::string sameFile = " name the same file";
  const Case cases[] = {
      {"the input is run 0's file", {"--input", "rd/run-0.csv", "--kp", "1", "--runs-dir", "rd", "--output", "rd/table.csv"},
       "--runs-dir and --input" + sameFile +
           (member("run-0.csv") == quotedFileName("rd/run-0.csv") ? " " : ": " + quotedFileName("rd/run-0.csv") + " is ") +
           member("run-0.csv") + ", which --runs-dir writes"},
      {"the table is run 0's file", {"--kp", "1", "--steps", "3", "--runs-dir", "rd", "--output", "rd/run-0.csv"},
       "--runs-dir and --output" + sameFile},
      {"the table is run 1's file, by another spelling", {"--kp", "1,2", "--steps", "3", "--runs-dir", "rd", "--output", "rd/../rd/run-1.csv"},
       "--runs-dir and --output" + sameFile},
      {"the input is a hard link of run 1's file", {"--input", "hard.csv", "--kp", "1,2", "--runs-dir", "rd"},
       "--runs-dir and --input" + sameFile + ": " + quotedFileName("hard.csv") + " is " + member("run-1.csv")},
      {"the module is run 0's file", {"--module", "rd/run-0.csv", "--kp", "1", "--runs-dir", "rd"},
       "--runs-dir and --module" + sameFile},
  };
  for (const Case &c : cases) {
    ScratchDirectory dir;
    fs::create_directory(dir.path("rd"));
    dir.write("rd/run-0.csv", kSignals);
    dir.write("rd/run-1.csv", kSignals);
    dir.write("rd/run-2.csv", "not a run of this grid\n");
#ifndef _WIN32
    fs::create_hard_link(dir.path("rd/run-1.csv"), dir.path("hard.csv"));
#else
    if (std::string(c.why).find("hard link") != std::string::npos) continue;
#endif
    const std::map<std::string, std::string> before = treeOf(dir.path(""));
    const fs::path home = fs::current_path();
    fs::current_path(dir.path(""));
    const ProgramResult run = runSweep(c.arguments);
    fs::current_path(home);
    EXPECT_EQ(run.exitStatus, 2) << c.why << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.why << "\n  wanted: " << c.message << "\n  got: " << run.err;
    EXPECT_EQ(treeOf(dir.path("")), before) << c.why;
  }
  // A file of the folder that no run of the grid writes is anyone's to read.
  ScratchDirectory dir;
  fs::create_directory(dir.path("rd"));
  const std::string input = dir.write("rd/run-2.csv", kSignals);
  const ProgramResult run = runSweep({"--input", input, "--kp", "1,2", "--runs-dir", dir.path("rd").string()});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(readFile(input), kSignals);
}

// A grid whose runs cannot be held is refused with its count before any
// of it is allocated, whatever --yes says; and --yes given is never asked for.
TEST(SweepGrid, RunCountsBeyondWhatCanBeHeldAreRefusedWithTheCount) {
  const std::vector<std::string> million{"1:1000000:1"};
  struct Case {
    const char *why;
    std::vector<std::string> arguments;
    const char *message;
  };
  const Case cases[] = {
      {"10^18 runs with --yes: beyond any machine's memory",
       {"--kp", "1:1000000:1", "--ki", "1:1000000:1", "--kd", "1:1000000:1", "--yes"},
       "the grid's 1000000000000000000 runs are more than can be held: their figures take "},
      {"one shard of 10^9 runs still too many to hold",
       {"--kp", "1:1000000:1", "--ki", "1:1000000:1", "--kd", "1:1000000:1", "--yes", "--shard", "1/1000000000"},
       "this shard's 1000000000 runs (of 1000000000000000000) are more than can be held"},
      {"more than 2^63 runs with --yes: no hint to give --yes",
       {"--kp", "1:1000000:1", "--ki", "1:1000000:1", "--kd", "1:1000000:1", "--ksat", "1:1000:1", "--yes"},
       "korvalin-sim sweep: the grid has more than 2^63 runs, more than any sweep can count\n"},
  };
  for (const Case &c : cases) {
    ScratchDirectory dir;
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--steps", "1", "--output", dir.path("table.csv").string()});
    const ProgramResult run = runSweep(arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.why << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.why << ": " << run.err;
    EXPECT_EQ(run.err.find("--yes to run"), std::string::npos) << c.why << ": " << run.err;
    EXPECT_EQ(dir.names(), std::vector<std::string>{}) << c.why;
  }
}

// The system's temporary directory for the programs the test starts, set
// while the object lives.
class TemporaryDirectoryOf {
 public:
  explicit TemporaryDirectoryOf(const fs::path &folder) {
    if (const char *old = std::getenv("TMPDIR")) old_ = old;
    setVariable(folder.string().c_str());
  }
  ~TemporaryDirectoryOf() { setVariable(old_ ? old_->c_str() : nullptr); }
  TemporaryDirectoryOf(const TemporaryDirectoryOf &) = delete;
  TemporaryDirectoryOf &operator=(const TemporaryDirectoryOf &) = delete;

 private:
  static void setVariable(const char *value) {
#ifdef _WIN32
    _putenv_s("TMP", value != nullptr ? value : "");
#else
    if (value != nullptr) {
      ::setenv("TMPDIR", value, 1);
    } else {
      ::unsetenv("TMPDIR");
    }
#endif
  }
  std::optional<std::string> old_;
};

std::vector<std::string> namesIn(const fs::path &folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// The private copy of --input obeys the bounds of reading it: a line without
// end is refused as the plain simulator refuses it, before it is copied.
TEST(SweepInput, AnInputARunCannotReadIsRefusedBeforeItIsCopied) {
  ScratchDirectory dir;
  fs::create_directory(dir.path("tmp"));
  const std::string endless = dir.write("endless.csv", std::string(5u << 20, 'r'));
  const std::string unknown = dir.write("unknown.csv", "r,fb,x\n0,0,0\n");
  const TemporaryDirectoryOf temporary(dir.path("tmp"));
  struct Case {
    const char *why;
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {"a header line beyond 4 MiB", endless, endless + ":1:1: line longer than 4 MiB"},
#ifndef _WIN32
      {"a device without end", "/dev/zero", "/dev/zero:1:1: line longer than 4 MiB"},
#endif
      {"a header no run reads", unknown, unknown + ":1:6: unknown column"},
  };
  for (const Case &c : cases) {
#ifndef _WIN32
    // A copy without bound would fill the disk: the limit makes it a write error.
    const ProgramResult run = runSimulatorWithFileSizeLimit({"sweep", "--input", c.input, "--kp", "1,2"}, 64u << 20);
#else
    const ProgramResult run = runSweep({"--input", c.input, "--kp", "1,2"});
#endif
    EXPECT_EQ(run.exitStatus, 2) << c.why << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.why << ": " << run.err;
    EXPECT_EQ(namesIn(dir.path("tmp")), std::vector<std::string>{}) << c.why;
  }
}

#ifndef _WIN32
// Every signal the program handles removes the copy: during the copy (the
// input a pipe that has sent only part of its lines) and after it, while
// the runs read it.
TEST(SweepInput, EveryHandledSignalRemovesTheCopy) {
  ScratchDirectory dir;
  fs::create_directory(dir.path("tmp"));
  const std::string fifo = dir.path("signals").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string rows = "r,fb\n";
  for (int i = 0; i < 2000; ++i) rows += "0.5,0.25\n";
  const std::string file = dir.write("signals.csv", rows);
  const TemporaryDirectoryOf temporary(dir.path("tmp"));
  const auto awaitCopy = [&] {
    for (int i = 0; i < 2000 && namesIn(dir.path("tmp")).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !namesIn(dir.path("tmp")).empty();
  };
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    // During the copy.
    const int during = startSimulator({"sweep", "--input", fifo, "--kp", "1,2", "--jobs", "1"});
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, rows.data(), 100), 100);
    EXPECT_TRUE(awaitCopy()) << "signal " << signal;
    ::kill(during, signal);
    int status = 0;
    const int endedBy = awaitEnd(during, status);
    ::close(writer);
    EXPECT_TRUE(endedBy == signal || status == 128 + signal) << "signal " << signal << ": " << endedBy << ", " << status;
    EXPECT_EQ(namesIn(dir.path("tmp")), std::vector<std::string>{}) << "during the copy, signal " << signal;
    // While the runs read it: a grid long enough to be running still.
    const int after = startSimulator({"sweep", "--input", file, "--kp", "0:40:0.0001", "--jobs", "1", "--yes"});
    EXPECT_TRUE(awaitCopy()) << "signal " << signal;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(after, signal);
    awaitEnd(after, status);
    EXPECT_EQ(namesIn(dir.path("tmp")), std::vector<std::string>{}) << "during the runs, signal " << signal;
  }
}
#endif

#ifndef _WIN32
// Every temporary file in the tree: what a crash could leave behind.
std::vector<std::string> temporaryFilesIn(const fs::path &root) {
  std::vector<std::string> found;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

// A module that aborts leaves no temporary file: in the plain simulator,
// in a sweep of one job, and in one of two workers.
TEST(SweepCrash, AModuleThatAbortsLeavesNoTemporaryFile) {
  ScratchDirectory dir;
  fs::create_directory(dir.path("rd"));
  const std::string out = dir.path("out.csv").string();
  const ProgramResult plain = runSimulator({"--module", KORVALIN_ABORTING_MODULE_PATH, "--output", out, "--plot",
                                           dir.path("out.svg").string()});
  EXPECT_EQ(plain.exitStatus, -1) << plain.err;  // ended by its signal
  EXPECT_EQ(temporaryFilesIn(dir.path("")), std::vector<std::string>{});
  for (const char *jobs : {"1", "2"}) {
    const ProgramResult run = runSweep({"--module", KORVALIN_ABORTING_MODULE_PATH, "--kp", "1,2", "--jobs", jobs,
                                        "--runs-dir", dir.path("rd").string(), "--output", out});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    // Both runs abort; with two workers either may be the one that stops the sweep.
    const std::string killed = ": the run did not end: its worker process was killed by signal " + std::to_string(SIGABRT);
    const bool named = run.err.find("korvalin-sim sweep: run 0 (kp=1)" + killed) != std::string::npos ||
                       (std::string(jobs) == "2" && run.err.find("korvalin-sim sweep: run 1 (kp=2)" + killed) != std::string::npos);
    EXPECT_TRUE(named) << "--jobs " << jobs << ": " << run.err;
    EXPECT_EQ(temporaryFilesIn(dir.path("")), std::vector<std::string>{}) << "--jobs " << jobs;
    EXPECT_FALSE(fs::exists(out));
  }
}

// The processes whose parent is pid, from /proc.
std::vector<int> childrenOf(int pid) {
  std::vector<int> children;
  for (const fs::directory_entry &entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    try {
      stat = readFile(entry.path() / "stat");
    } catch (...) {
      continue;
    }
    // "pid (name) state ppid ...": the name may hold anything, so from its last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid) {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

// Gone, or a zombie that is no longer running.
bool processEnded(int pid) {
  std::string stat;
  try {
    stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  } catch (...) {
    return true;
  }
  const std::size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// Waits up to seconds for what; true when it came.
template <typename Predicate>
bool awaitFor(double seconds, Predicate what) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!what()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Ends a process the test started and that did not end by itself.
int endProcess(int pid) {
  if (!awaitFor(30, [&] { return processEnded(pid); })) ::kill(pid, SIGKILL);
  int status = 0;
  return awaitEnd(pid, status) != 0 ? -1 : status;
}

// A sweep of one process answers SIGTERM and SIGINT at once, whatever its
// run does: here a module that never returns from its first call.
TEST(SweepSignals, ASweepOfOneJobAnswersASignalWhileItsRunNeverReturns) {
  for (const int signal : {SIGTERM, SIGINT}) {
    for (const char *grid : {"1", "1,2"}) {
      ScratchDirectory dir;
      const int sweep = startSimulator({"sweep", "--module", KORVALIN_HANGING_MODULE_PATH, "--kp", grid, "--jobs", "1",
                                        "--output", dir.path("table.csv").string()});
      // The run has begun once the table's temporary file is there.
      ASSERT_TRUE(awaitFor(30, [&] { return !dir.names().empty(); }));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::kill(sweep, signal);
      EXPECT_TRUE(awaitFor(30, [&] { return processEnded(sweep); })) << "signal " << signal << ", --kp " << grid;
      EXPECT_EQ(endProcess(sweep), 130) << "signal " << signal;
      EXPECT_EQ(dir.names(), std::vector<std::string>{}) << "signal " << signal;
    }
  }
}

// The workers end with their parent, however it ends, and publish no run's
// file after it: a killed sweep leaves its runs directory as it was then.
TEST(SweepSignals, WorkersEndWithTheirParentAndPublishNothingAfterIt) {
  for (const int signal : {SIGKILL, SIGHUP}) {
    ScratchDirectory dir;
    fs::create_directory(dir.path("rd"));
    // Runs long enough that a worker's chunk of them outlasts its parent by far.
    const int sweep = startSimulator({"sweep", "--kp", "0:10:0.001", "--steps", "100000", "--jobs", "2", "--runs-dir",
                                      dir.path("rd").string(), "--output", "/dev/null"});
    std::vector<int> workers;
    ASSERT_TRUE(awaitFor(30, [&] {
      workers = childrenOf(sweep);
      return workers.size() == 2 && !namesIn(dir.path("rd")).empty();
    }));
    ::kill(sweep, signal);
    int status = 0;
    awaitEnd(sweep, status);
    // The parent's end has reached its workers by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::string> left = namesIn(dir.path("rd"));
    for (const int worker : workers) {
      EXPECT_TRUE(awaitFor(10, [&] { return processEnded(worker); })) << "signal " << signal << ": worker " << worker;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(namesIn(dir.path("rd")), left) << "signal " << signal;
    for (const std::string &name : left) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    for (const int worker : workers) ::kill(worker, SIGKILL);  // only if the test failed
  }
}

std::uint64_t residentKib(int pid) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + 6));
}

// The processor time a process has used, in clock ticks.
std::uint64_t processorTicks(int pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  unsigned long user = 0, system = 0;
  // After ") ": state, then 10 fields up to utime and stime (fields 14 and 15).
  std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
  return user + system;
}

// A stopped worker holds back delivery; the others finish no more than a
// bounded number of runs ahead of it and then wait, so what the parent
// buffers stops growing. The runs are long enough that the worker is
// nearly always stopped inside one, holding its chunk.
TEST(SweepSignals, AStoppedWorkerBoundsWhatTheParentBuffers) {
  const int sweep = startSimulator({"sweep", "--kp", "0:999:0.001", "--ki", "0,1", "--steps", "500", "--jobs", "3",
                                    "--yes", "--output", "/dev/null"});
  std::vector<int> workers;
  ASSERT_TRUE(awaitFor(30, [&] { return (workers = childrenOf(sweep)).size() == 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Once the window of runs ahead is full, the other workers wait: within a
  // second of processor time they use a small part. A worker stopped just
  // after it handed back its chunk holds back nothing, and the sweep runs on
  // without it (a loaded machine makes that moment likelier): it is let go
  // and stopped again, at most a few times, until it holds runs.
  const auto tick = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
  std::uint64_t worked = 0;
  const auto othersWait = [&] {
    const std::uint64_t ticks = processorTicks(workers[1]) + processorTicks(workers[2]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    worked = processorTicks(workers[1]) + processorTicks(workers[2]) - ticks;
    return worked < tick / 10;
  };
  bool waiting = false;
  for (int attempt = 0; attempt < 4 && !waiting; ++attempt) {
    ::kill(workers[0], SIGSTOP);
    waiting = awaitFor(20, othersWait);
    if (!waiting) {
      ::kill(workers[0], SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_TRUE(waiting) << "the other workers ran on: " << worked << " ticks in the last second";
  // And nothing grows from then on.
  const std::uint64_t before = residentKib(sweep);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const std::uint64_t after = residentKib(sweep);
  EXPECT_LT(after, before + 2 * 1024) << "resident " << before << " KiB, then " << after << " KiB";
  ::kill(workers[0], SIGCONT);
  ::kill(sweep, SIGTERM);
  EXPECT_EQ(endProcess(sweep), 130);
}
#endif

#ifndef _WIN32
// A world-writable folder shared by several users: another user plants a
// link under the name of a per-run file, pointing at a file of the victim.
// The sweep refuses to follow it, and nothing of the victim's changes. The
// link belongs to another user only when the test may give it one (root).
TEST(SweepFiles, ALinkPlantedByAnotherUserInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link another owner needs root";
  ScratchDirectory dir;
  fs::create_directory(dir.path("shared"));
  fs::create_directory(dir.path("victim"));
  ASSERT_EQ(::chmod(dir.path("shared").c_str(), 01777), 0);
  const std::string important = dir.write("victim/important.txt", "the victim's own data\n");
  fs::create_symlink(important, dir.path("shared/run-0.csv"));
  const uid_t other = 65534;  // nobody
  ASSERT_EQ(::lchown(dir.path("shared/run-0.csv").c_str(), other, other), 0);
  const std::map<std::string, std::string> before = treeOf(dir.path(""));
  for (const char *jobs : {"1", "2"}) {
    const ProgramResult run = runSweep({"--kp", "1,2", "--steps", "3", "--jobs", jobs, "--runs-dir", dir.path("shared").string()});
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_NE(run.err.find("cannot create output '" + dir.path("shared/run-0.csv").string() +
                           "': '" + dir.path("shared/run-0.csv").string() + "' is a symbolic link of another user (uid 65534) in '" +
                           dir.path("shared").string() + "', a folder others may write; it is not followed"),
              std::string::npos)
        << run.err;
    std::map<std::string, std::string> after = treeOf(dir.path(""));
    after.erase("shared/run-1.csv");  // run 1 may have been written before run 0 stopped the sweep
    EXPECT_EQ(after, before) << "--jobs " << jobs;
  }
  // The user's own link in the same folder, and another user's link in a
  // folder no one else may write, are followed: the file they name is replaced.
  fs::remove(dir.path("shared/run-0.csv"));
  fs::create_symlink(important, dir.path("shared/run-0.csv"));
  ASSERT_EQ(runSweep({"--kp", "1", "--steps", "3", "--runs-dir", dir.path("shared").string()}).exitStatus, 0);
  EXPECT_EQ(readFile(important).rfind("step,", 0), 0u);
  ASSERT_EQ(::chmod(dir.path("shared").c_str(), 0755), 0);
  ASSERT_EQ(::lchown(dir.path("shared/run-0.csv").c_str(), other, other), 0);
  dir.write("victim/important.txt", "again\n");
  ASSERT_EQ(runSweep({"--kp", "1", "--steps", "3", "--runs-dir", dir.path("shared").string()}).exitStatus, 0);
  EXPECT_EQ(readFile(important).rfind("step,", 0), 0u);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path("shared/run-0.csv"))));
}
#endif

}  // namespace
}  // namespace korvalin::sim::testing
