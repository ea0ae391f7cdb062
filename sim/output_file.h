// A file that appears only whole: written under a temporary name beside its
// final path and renamed into place when the run has succeeded. "-" is
// standard output; it and anything else that is not a regular file (a
// device, a pipe) are written as they go.
#pragma once

#include <cstdio>
#include <string>

namespace korvalin::sim {

class OutputFile {
 public:
  // Creates the temporary file. Throws UsageError when it cannot be created.
  explicit OutputFile(const std::string &path);
  // Removes the temporary file unless commit() ran.
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Writes all bytes. Throws UsageError when the write fails (disk full, ...).
  void write(const char *data, std::size_t bytes);
  // Flushes and closes, then renames the file to its final path. Throws
  // UsageError on failure, and the temporary file is removed.
  void commit();
  const std::string &path() const { return path_; }

 private:
  void discard();

  std::string path_;           // as given, for messages
  std::string finalPath_;      // what the temporary file is renamed to
  std::string temporaryPath_;  // empty when written directly
  std::FILE *stream_ = nullptr;
  bool ownsStream_ = false;    // false for standard output
  bool committed_ = false;
};

}  // namespace korvalin::sim
