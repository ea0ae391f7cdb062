// A file that appears only whole: temporary name, renamed into place at the end.
#include "sim/output_file.h"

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
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "sim/usage_error.h"

namespace korvalin::sim {

namespace {

std::string failure(const std::string &what, const std::string &path) {
  return what + " '" + path + "': " + std::strerror(errno);
}

#ifdef _WIN32
// A name no other run picks at the same moment: the process id and a counter.
std::FILE *createTemporary(const std::string &path, std::string &temporaryPath) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = path + ".tmp-" + std::to_string(_getpid()) + "-" + std::to_string(counter++);
    // _O_EXCL: fail when the name exists, so another file is never overwritten.
    const int descriptor = _open(temporaryPath.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor >= 0) {
      std::FILE *stream = _fdopen(descriptor, "wb");
      if (stream == nullptr) {
        _close(descriptor);
        std::remove(temporaryPath.c_str());
      }
      return stream;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
#else
std::FILE *createTemporary(const std::string &path, std::string &temporaryPath) {
  std::string pattern = path + ".tmp-XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return nullptr;
  temporaryPath = pattern;
  // mkstemp makes the file private (0600); the output gets the mode any new
  // file of the user gets. umask can only be read by setting it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, 0666 & ~mask);
  std::FILE *stream = ::fdopen(descriptor, "wb");
  if (stream == nullptr) {
    ::close(descriptor);
    std::remove(temporaryPath.c_str());
  }
  return stream;
}
#endif

// A symbolic link stays: the file it names, existing or not, is the one
// replaced. Chains are followed as far as the system follows them.
std::string finalPathOf(const std::string &path) {
  std::filesystem::path current = path;
  std::error_code error;
  for (int link = 0; link < 40 && std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)); ++link) {
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error) break;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current.string();
}

}  // namespace

OutputFile::OutputFile(const std::string &path) : path_(path) {
  if (path == "-") {
#ifdef _WIN32
    // Binary, as the files are: in text mode every line would end in \r\n.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    stream_ = stdout;
    return;
  }
  // Only a regular file (or a name not yet taken) is replaced by renaming:
  // renaming over a device or a pipe such as /dev/null would put a plain
  // file in its place. Those are written directly, as they go.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) throw UsageError("cannot create output '" + path + "': it is a directory");
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    stream_ = std::fopen(path.c_str(), "wb");
    if (stream_ == nullptr) throw UsageError(failure("cannot open output", path));
    ownsStream_ = true;
    return;
  }
  finalPath_ = finalPathOf(path);
  stream_ = createTemporary(finalPath_, temporaryPath_);
  if (stream_ == nullptr) throw UsageError(failure("cannot create output", path));
  ownsStream_ = true;
}

OutputFile::~OutputFile() {
  if (!committed_) discard();
}

void OutputFile::discard() {
  if (ownsStream_ && stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (temporaryPath_.empty()) return;
  std::remove(temporaryPath_.c_str());
  temporaryPath_.clear();
}

void OutputFile::write(const char *data, std::size_t bytes) {
  if (bytes == 0) return;
  if (std::fwrite(data, 1, bytes, stream_) != bytes) throw UsageError(failure("cannot write output", path_));
}

void OutputFile::commit() {
  const int finished = ownsStream_ ? std::fclose(stream_) : std::fflush(stream_);
  stream_ = nullptr;
  if (finished != 0) {
    const std::string text = failure("cannot write output", path_);
    discard();
    throw UsageError(text);
  }
  if (!temporaryPath_.empty()) {
    std::error_code error;
    std::filesystem::rename(temporaryPath_, finalPath_, error);
    if (error) {
      discard();
      throw UsageError("cannot write output '" + path_ + "': " + error.message());
    }
    temporaryPath_.clear();
  }
  committed_ = true;
}

}  // namespace korvalin::sim
