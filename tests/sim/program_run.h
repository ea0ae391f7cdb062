// Runs the built simulator as a subprocess, and reads the CSV it writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvalin::sim::testing {

struct ProgramResult {
  int exitStatus;  // -1 when the program did not exit normally (a signal)
  std::string out;
  std::string err;
};

// build/korvalin-sim with the arguments; standardInput is its standard input.
ProgramResult runSimulator(const std::vector<std::string> &arguments, const std::string &standardInput = "");

#ifndef _WIN32
// The same under a file size limit (RLIMIT_FSIZE) of limitBytes.
ProgramResult runSimulatorWithFileSizeLimit(const std::vector<std::string> &arguments, std::uint64_t limitBytes);

// The simulator started in the background, its standard streams from and to
// /dev/null unless standardOutput is a descriptor to take over; returns its
// process id. awaitEnd waits for it and returns the signal that ended it, 0
// when it exited (its status then in exitStatus).
int startSimulator(const std::vector<std::string> &arguments, int standardOutput = -1);
int awaitEnd(int process, int &exitStatus);
#endif

// A fresh directory, removed with everything in it at destruction.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory &) = delete;
  ScratchDirectory &operator=(const ScratchDirectory &) = delete;

  std::filesystem::path path(const std::string &name) const { return root_ / name; }
  // Writes a file and returns its path as a string.
  std::string write(const std::string &name, const std::string &content) const;
  // The names of the files in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path root_;
};

std::string readFile(const std::filesystem::path &path);

// A CSV table: its header's names and its rows of fields.
struct CsvTable {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  // The column by name, each field read as a double / an integer.
  std::vector<double> reals(const std::string &name) const;
  std::vector<std::int64_t> integers(const std::string &name) const;
};
CsvTable parseCsv(const std::string &text);

}  // namespace korvalin::sim::testing
