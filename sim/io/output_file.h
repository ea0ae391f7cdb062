// A file that appears only whole: written under a temporary name beside its
// final path and renamed into place when the run has succeeded. "-" is
// standard output; it and anything else that is not a regular file (a
// device, a pipe) are written as they go. A replaced file's mode and owner
// pass to the new one (the owner where the process may set it); its other
// hard links keep the old contents, as with every replace by renaming.
#pragma once

#include <cstdio>
#include <string>

namespace korvalin::sim {

#ifndef _WIN32
// From now on this process publishes a file only while parent is its
// parent: a sweep's worker whose sweep has ended renames nothing into place
// (publish() then fails, and the temporary file goes).
void publishOnlyWhileParentIs(int parent);
#endif

class OutputFile {
 public:
  // Creates the temporary file. Throws UsageError when it cannot be created.
  explicit OutputFile(const std::string &path);
  // Removes the temporary file unless it was renamed into place.
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // Writes all bytes. Throws UsageError when the write fails (disk full,
  // file size limit, ...).
  void write(const char *data, std::size_t bytes);
  // Flushes the bytes to the file and closes it (standard output is
  // flushed), every error checked. Throws UsageError on failure.
  void finish();
  // Renames the finished file into place. Throws UsageError on failure.
  void publish();
  // finish() then publish(), for a file written alone; OutputSet commits several together.
  void commit();
  const std::string &path() const { return path_; }

 private:
  void discard();

  std::string path_;           // as given, for messages
  std::string finalPath_;      // what the temporary file is renamed to
  std::string temporaryPath_;  // empty when written directly
  int ticket_ = -1;            // on the list of temporary files
  std::FILE *stream_ = nullptr;
  bool ownsStream_ = false;    // false for standard output
  bool published_ = false;
};

}  // namespace korvalin::sim
