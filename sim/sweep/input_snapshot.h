// The recorded signals every run of a sweep reads: the user's --input read
// once, into a private copy in the system's temporary directory. Every run
// then reads the same bytes, standard input works for a sweep, and a file
// that changes while the sweep runs changes no run. The copy is removed
// when the snapshot goes, also when the sweep fails or is interrupted.
#pragma once

#include <string>

namespace korvalin::sim::sweep {

class InputSnapshot {
 public:
  // Reads all of source ("-": standard input). Throws UsageError naming
  // --input when it cannot be read or the copy cannot be written.
  explicit InputSnapshot(const std::string &source);
  ~InputSnapshot();
  InputSnapshot(const InputSnapshot &) = delete;
  InputSnapshot &operator=(const InputSnapshot &) = delete;

  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace korvalin::sim::sweep
