// What a run may do to the files around it: never write over a file it
// reads or one it writes already, never replace anything when any output
// fails, leave no temporary file behind whatever ends it, and give a
// replaced file the old one's mode and owner.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

namespace fs = std::filesystem;

// Every file of the directory with its bytes.
std::map<std::string, std::string> contentsOf(const ScratchDirectory &dir) {
  std::map<std::string, std::string> contents;
  for (const std::string &name : dir.names()) {
    const fs::path path = dir.path(name);
    contents[name] = fs::is_symlink(fs::symlink_status(path)) ? "-> " + fs::read_symlink(path).string() : readFile(path);
  }
  return contents;
}

const char *const kInput = "r,fb\n0.5,0\n0.25,0.125\n";

TEST(SharedFiles, AnyTwoOfInputOutputPlotAndModuleAreRefused) {
  struct Case {
    const char *why;
    // Names relative to the directory; "@module" is a copy of the module there, "@dir/x" is x by its full path.
    std::vector<std::string> arguments;
    const char *message;
  };
  const Case cases[] = {
      {"output and plot", {"--output", "same.svg", "--plot", "same.svg"}, "--plot and --output name the same file"},
      {"input and plot", {"--input", "in.svg", "--plot", "in.svg"}, "--plot and --input name the same file"},
      {"output and module", {"--output", "@module", "--module", "@module"}, "--output and --module name the same file"},
      {"input and module", {"--input", "@module", "--module", "@module"}, "--input and --module name the same file"},
      {"input and output", {"--input", "in.csv", "--output", "in.csv"}, "--output and --input name the same file"},
      {"the same file by two spellings", {"--output", "@dir/sub/../old.svg", "--plot", "old.svg"},
       "--plot and --output name the same file"},
      {"a link to the plot", {"--output", "link.csv", "--plot", "old.svg"}, "--plot and --output name the same file"},
      {"a link not yet pointing at a file", {"--output", "dangling.csv", "--plot", "new.svg"},
       "--plot and --output name the same file"},
#ifndef _WIN32
      {"a hard link of the input", {"--input", "in.csv", "--output", "hard.csv"},
       "--output and --input name the same file: 'hard.csv' is 'in.csv'"},
#endif
  };
  for (const Case &c : cases) {
    ScratchDirectory dir;
    dir.write("in.csv", kInput);
    dir.write("in.svg", kInput);
    dir.write("old.svg", "old plot\n");
    fs::create_directory(dir.path("sub"));
    fs::copy_file(KORVALIN_MODULE_PATH, dir.path("korvalin" + fs::path(KORVALIN_MODULE_PATH).extension().string()));
#ifndef _WIN32
    fs::create_symlink("old.svg", dir.path("link.csv"));
    fs::create_symlink("new.svg", dir.path("dangling.csv"));
    fs::create_hard_link(dir.path("in.csv"), dir.path("hard.csv"));
#else
    if (std::string(c.why).find("link") != std::string::npos) continue;
#endif
    const std::map<std::string, std::string> before = contentsOf(dir);
    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments) {
      if (argument == "@module") {
        arguments.push_back(dir.path("korvalin" + fs::path(KORVALIN_MODULE_PATH).extension().string()).string());
      } else if (argument.rfind("@dir/", 0) == 0) {
        arguments.push_back(dir.path(argument.substr(5)).string());
      } else {
        arguments.push_back(argument);
      }
    }
    // Relative names are resolved from the directory: run there.
    const fs::path home = fs::current_path();
    fs::current_path(dir.path(""));
    const ProgramResult run = runSimulator(arguments);
    fs::current_path(home);
    EXPECT_EQ(run.exitStatus, 2) << c.why << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.why << "\n  wanted: " << c.message << "\n  got: " << run.err;
    EXPECT_EQ(contentsOf(dir), before) << c.why;
    EXPECT_EQ(run.out, "") << c.why;
  }
}

TEST(SharedFiles, StandardOutputTakesOneOutput) {
  const ProgramResult run = runSimulator({"--steps", "3", "--plot", "-"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("--plot: the plot goes to a file; standard output ('-') is for the CSV"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
}

#ifndef _WIN32
// A plot that cannot be written (a device that is always full) leaves the
// old CSV as it was: nothing is renamed until every output is complete.
TEST(FailedOutputs, AFailedPlotLeavesTheOldCsv) {
  ScratchDirectory dir;
  dir.write("out.csv", "old results\n");
  fs::create_symlink("/dev/full", dir.path("full.svg"));
  const std::map<std::string, std::string> before = contentsOf(dir);
  const ProgramResult run = runSimulator({"--steps", "20", "--output", dir.path("out.csv").string(), "--plot",
                                          dir.path("full.svg").string()});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("cannot write output '" + dir.path("full.svg").string() + "': No space left on device"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(contentsOf(dir), before);
}

// Under a file size limit the write fails with a message; the process is
// not killed, and the old output and no temporary file remain.
TEST(FailedOutputs, AFileSizeLimitIsAWriteError) {
  ScratchDirectory dir;
  dir.write("out.csv", "old results\n");
  dir.write("plot.svg", "old plot\n");
  const std::map<std::string, std::string> before = contentsOf(dir);
  for (const std::uint64_t limit : {std::uint64_t{100}, std::uint64_t{1} << 20}) {
    const ProgramResult run = runSimulatorWithFileSizeLimit(
        {"--steps", "200000", "--output", dir.path("out.csv").string(), "--plot", dir.path("plot.svg").string()},
        limit);
    EXPECT_EQ(run.exitStatus, 2) << "limit " << limit << ": " << run.err;
    EXPECT_NE(run.err.find("cannot write output '" + dir.path("out.csv").string() + "': File too large"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(contentsOf(dir), before) << "limit " << limit;
  }
}

// A long run ended by each signal that a user or a pipe sends: it dies of
// that signal (the status the shell expects) and leaves the old files alone.
TEST(FailedOutputs, SignalsLeaveNoTemporaryFiles) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ScratchDirectory dir;
    dir.write("out.csv", "old results\n");
    const std::map<std::string, std::string> before = contentsOf(dir);
    const int process = startSimulator({"--steps", "2000000000", "--output", dir.path("out.csv").string(), "--plot",
                                        dir.path("plot.svg").string()});
    // Until both temporary files exist, and a little more for the run to be under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dir.names().size() < 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(dir.names().size(), 3u) << "signal " << signal;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(process, signal);
    int exitStatus = 0;
    EXPECT_EQ(awaitEnd(process, exitStatus), signal);
    EXPECT_EQ(contentsOf(dir), before) << "signal " << signal;
  }
}

// Standard output into a pipe nobody reads: the broken pipe ends the run,
// and the plot's temporary file goes with it.
TEST(FailedOutputs, ABrokenPipeLeavesNoTemporaryFile) {
  ScratchDirectory dir;
  int pipeEnds[2];
  // Close-on-exec, so that the simulator holds no read end open itself.
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  const int process = startSimulator({"--steps", "2000000000", "--plot", dir.path("plot.svg").string()}, pipeEnds[1]);
  ::close(pipeEnds[1]);
  ::close(pipeEnds[0]);
  int exitStatus = 0;
  EXPECT_EQ(awaitEnd(process, exitStatus), SIGPIPE);
  EXPECT_TRUE(dir.names().empty()) << dir.names().front();
}

TEST(ReplacedOutputs, KeepTheirModeAndOwner) {
  ScratchDirectory dir;
  const std::string out = dir.write("out.csv", "old results\n");
  const std::string plot = dir.write("plot.svg", "old plot\n");
  ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(plot.c_str(), 0640), 0);
  // Another user's file, where the test may make one.
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    ASSERT_EQ(::chown(out.c_str(), 12345, 23456), 0);
  }
  const ProgramResult run = runSimulator({"--steps", "3", "--output", out, "--plot", plot});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  if (asRoot) {
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
  }
  ASSERT_EQ(::stat(plot.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_NE(readFile(out), "old results\n");
}
#endif

}  // namespace
}  // namespace korvalin::sim::testing
