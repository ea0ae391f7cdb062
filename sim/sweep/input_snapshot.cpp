// The recorded signals read once into a private copy.
#include "sim/sweep/input_snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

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
  std::FILE *in = source == "-" ? stdin : std::fopen(source.c_str(), "rb");
  if (in == nullptr) throw UsageError("--input: cannot open '" + source + "': " + std::strerror(errno));
  std::FILE *out = createCopy(path_);
  if (out == nullptr) {
    if (in != stdin) std::fclose(in);
    path_.clear();
    throw UsageError("--input: cannot make a private copy of '" + source + "' in the temporary directory: " +
                     std::strerror(errno));
  }
  std::vector<char> block(1 << 16);
  bool failed = false;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got > 0 && std::fwrite(block.data(), 1, got, out) != got) failed = true;
    if (got < block.size() || failed) break;
  }
  const bool readFailed = std::ferror(in) != 0;
  if (in != stdin) std::fclose(in);
  failed = std::fclose(out) != 0 || failed;
  if (readFailed || failed) {
    const std::string reason = std::strerror(errno);
    std::remove(path_.c_str());
    path_.clear();
    throw UsageError("--input: cannot " + std::string(readFailed ? "read '" + source + "'" : "copy '" + source + "'") +
                     ": " + reason);
  }
}

InputSnapshot::~InputSnapshot() {
  if (!path_.empty()) std::remove(path_.c_str());
}

}  // namespace korvalin::sim::sweep
