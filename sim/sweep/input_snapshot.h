// The recorded signals every run of a sweep reads: the user's --input read
// once, into a private copy in the system's temporary directory. Every run
// then reads the same bytes, standard input works for a sweep, and a file
// that changes while the sweep runs changes no run. The source is read as a
// run reads it, within the same bounds of line length, and its header is
// checked before the rest is copied. The copy is removed when the snapshot
// goes, also when the sweep fails, and by every signal that ends the
// process (it is a listed temporary file).
#pragma once

#include <string>

namespace korvalin::sim::sweep {

class InputSnapshot {
 public:
  // Reads all of source ("-": standard input). Throws UsageError when it
  // cannot be read, a line is too long, the header is not one a run reads,
  // or the copy cannot be written; then no copy is left.
  explicit InputSnapshot(const std::string &source);
  ~InputSnapshot();
  InputSnapshot(const InputSnapshot &) = delete;
  InputSnapshot &operator=(const InputSnapshot &) = delete;

  const std::string &path() const { return path_; }

 private:
  void removeCopy();

  std::string path_;
  int ticket_ = -1;  // on the list of temporary files
};

}  // namespace korvalin::sim::sweep
