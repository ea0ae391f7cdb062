// The recorded signals read once into a private copy.
#include "sim/sweep/input_snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "sim/io/csv_input.h"
#include "sim/io/line_reader.h"
#include "sim/io/temporary_files.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {

namespace {

std::FILE *createCopy(std::string &path) {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (error) return nullptr;
#ifdef _WIN32
  // _O_EXCL: a name some other program holds is never opened.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    path = (directory / ("korvalin-sweep-input-" + std::to_string(_getpid()) + "-" + std::to_string(attempt))).string();
    const int descriptor = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
      std::FILE *file = _fdopen(descriptor, "wb");
      if (file == nullptr) _close(descriptor);
      return file;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
#else
  std::string pattern = (directory / "korvalin-sweep-input-XXXXXX").string();
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return nullptr;
  path = pattern;
  std::FILE *file = ::fdopen(descriptor, "wb");
  if (file == nullptr) ::close(descriptor);
  return file;
#endif
}

}  // namespace

InputSnapshot::InputSnapshot(const std::string &source) {
  // The source is read as a run reads it, line by line within the same
  // bounds, and its header checked, so an input that no run could read
  // (a line without end, such as /dev/zero) is refused at once, not copied.
  LineReader lines(source);
  std::FILE *out = nullptr;
  {
    const CleanupSignalsHeld held;
    out = createCopy(path_);
    if (out != nullptr) ticket_ = listTemporaryFile(path_);
  }
  if (out == nullptr) {
    path_.clear();
    throw UsageError("--input: cannot make a private copy of " + quotedFileName(source) + " in the temporary directory: " +
                     std::strerror(errno));
  }
  try {
    bool headerSeen = false;
    std::string_view line;
    while (lines.next(line, headerSeen ? LineReader::kMaxLineBytes : kMaxCsvHeaderBytes)) {
      if (!headerSeen && !line.empty()) {
        // What the runs would refuse: the header, and its width.
        std::string_view header = line;
        if (lines.lineNumber() == 1 && header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);
        parseCsvHeader(header, lines.name(), lines.lineNumber());
        headerSeen = true;
      }
      if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fputc('\n', out) == EOF) {
        throw UsageError("--input: cannot copy " + quotedFileName(source) + " to the temporary directory: " + std::strerror(errno));
      }
    }
    if (std::fclose(out) != 0) {
      out = nullptr;
      throw UsageError("--input: cannot copy " + quotedFileName(source) + " to the temporary directory: " + std::strerror(errno));
    }
  } catch (...) {
    if (out != nullptr) std::fclose(out);
    removeCopy();
    throw;
  }
}

void InputSnapshot::removeCopy() {
  if (path_.empty()) return;
  const CleanupSignalsHeld held;
  std::remove(path_.c_str());
  unlistTemporaryFile(ticket_);
  path_.clear();
}

InputSnapshot::~InputSnapshot() { removeCopy(); }

}  // namespace korvalin::sim::sweep
