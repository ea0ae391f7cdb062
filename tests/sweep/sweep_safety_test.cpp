// What a hostile or unlucky environment does to a sweep: per-run files that
// are the sweep's own inputs or outputs, links planted in a shared folder,
// inputs without end, grids too large to hold, signals, workers that die or
// stop, and modules that abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "program_run.h"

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
    const char *message;
  };
  const Case cases[] = {
      {"the input is run 0's file", {"--input", "rd/run-0.csv", "--kp", "1", "--runs-dir", "rd", "--output", "rd/table.csv"},
       "--runs-dir and --input name the same file 'rd/run-0.csv', which --runs-dir writes"},
      {"the table is run 0's file", {"--kp", "1", "--steps", "3", "--runs-dir", "rd", "--output", "rd/run-0.csv"},
       "--runs-dir and --output name the same file"},
      {"the table is run 1's file, by another spelling", {"--kp", "1,2", "--steps", "3", "--runs-dir", "rd", "--output", "rd/../rd/run-1.csv"},
       "--runs-dir and --output name the same file"},
      {"the input is a hard link of run 1's file", {"--input", "hard.csv", "--kp", "1,2", "--runs-dir", "rd"},
       "--runs-dir and --input name the same file: 'hard.csv' is 'rd/run-1.csv'"},
      {"the module is run 0's file", {"--module", "rd/run-0.csv", "--kp", "1", "--runs-dir", "rd"},
       "--runs-dir and --module name the same file"},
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
