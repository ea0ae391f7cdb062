// A file that appears only whole: temporary name, renamed into place at the end.
#include "sim/io/output_file.h"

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

#include "sim/io/file_identity.h"
#include "sim/io/temporary_files.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace fs = std::filesystem;

namespace {

std::string failure(const std::string &what, const std::string &path, int code) {
  return what + " " + quotedFileName(path) + ": " + std::strerror(code);
}

// Why a file cannot be created at path, said of the folder when the folder
// is what is wrong.
std::string creationFailure(const std::string &path, int code) {
  const fs::path folder = fs::path(path).parent_path();
  std::error_code error;
  if (!folder.empty() && (code == ENOENT || code == ENOTDIR)) {
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) return "cannot create output " + quotedFileName(path) + ": the folder " + quotedFileName(folder.string()) + " does not exist";
    if (!fs::is_directory(status)) return "cannot create output " + quotedFileName(path) + ": " + quotedFileName(folder.string()) + " is not a folder";
  }
  return failure("cannot create output", path, code);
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

bool syncToDisk(std::FILE *stream) { return _commit(_fileno(stream)) == 0; }
#else
// The new file gets the mode and owner of the one it replaces; a new name
// gets the mode any new file of the user gets (mkstemp makes it 0600, and
// umask can only be read by setting it). An owner the process may not
// give is left as it is: the file is then the user's, as any file they write.
void takeOverModeAndOwner(int descriptor, const std::string &finalPath) {
  struct stat old {};
  if (::stat(finalPath.c_str(), &old) == 0) {
    // The owner and group, else the group alone (which a member may give);
    // the mode after them, since a change of owner clears set-id bits.
    if (::fchown(descriptor, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int groupOnly = ::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid);
    }
    ::fchmod(descriptor, old.st_mode & 07777);
    return;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(descriptor, 0666 & ~mask);
}

std::FILE *createTemporary(const std::string &path, std::string &temporaryPath) {
  std::string pattern = path + ".tmp-XXXXXX";
  const int descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) return nullptr;
  temporaryPath = pattern;
  takeOverModeAndOwner(descriptor, path);
  std::FILE *stream = ::fdopen(descriptor, "wb");
  if (stream == nullptr) {
    const int code = errno;
    ::close(descriptor);
    ::unlink(temporaryPath.c_str());
    errno = code;
  }
  return stream;
}

bool syncToDisk(std::FILE *stream) { return ::fsync(::fileno(stream)) == 0; }
#endif

}  // namespace

#ifndef _WIN32
namespace {
pid_t requiredParent = 0;
}  // namespace

void publishOnlyWhileParentIs(int parent) { requiredParent = static_cast<pid_t>(parent); }
#endif

OutputFile::OutputFile(const std::string &path) : path_(path) {
  if (path == "-") {
#ifdef _WIN32
    // Binary, as the files are: in text mode every line would end in \r\n.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    stream_ = stdout;
    return;
  }
  if (const std::string fault = untrustedLinkFault(path); !fault.empty()) {
    throw UsageError("cannot create output " + quotedFileName(path) + ": " + fault);
  }
  // Only a regular file (or a name not yet taken) is replaced by renaming:
  // renaming over a device or a pipe such as /dev/null would put a plain
  // file in its place. Those are written directly, as they go.
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::is_directory(status)) throw UsageError("cannot create output " + quotedFileName(path) + ": it is a directory");
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    stream_ = std::fopen(path.c_str(), "wb");
    if (stream_ == nullptr) throw UsageError(failure("cannot open output", path, errno));
    ownsStream_ = true;
    return;
  }
  finalPath_ = linkTargetOf(path).string();
  const CleanupSignalsHeld held;
  stream_ = createTemporary(finalPath_, temporaryPath_);
  if (stream_ == nullptr) throw UsageError(creationFailure(path, errno));
  ticket_ = listTemporaryFile(temporaryPath_);
  ownsStream_ = true;
}

OutputFile::~OutputFile() {
  if (!published_) discard();
}

void OutputFile::discard() {
  if (ownsStream_ && stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (temporaryPath_.empty()) return;
  const CleanupSignalsHeld held;
  std::remove(temporaryPath_.c_str());
  unlistTemporaryFile(ticket_);
  temporaryPath_.clear();
}

void OutputFile::write(const char *data, std::size_t bytes) {
  if (bytes == 0) return;
  if (std::fwrite(data, 1, bytes, stream_) != bytes) throw UsageError(failure("cannot write output", path_, errno));
}

void OutputFile::finish() {
  if (stream_ == nullptr) return;
  std::FILE *stream = stream_;
  stream_ = nullptr;
  bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  int code = errno;
  // The bytes on disk before the rename, so that a crash cannot leave an
  // empty file where the old one was.
  if (written && !temporaryPath_.empty() && !syncToDisk(stream)) {
    written = false;
    code = errno;
  }
  if (ownsStream_ && std::fclose(stream) != 0 && written) {
    written = false;
    code = errno;
  }
  if (!written) throw UsageError(failure("cannot write output", path_, code));
}

void OutputFile::publish() {
  if (!temporaryPath_.empty()) {
    const CleanupSignalsHeld held;
#ifndef _WIN32
    // Checked with the signals held, right before the rename: the SIGTERM
    // that the parent's end sends waits until the rename is done.
    if (requiredParent != 0 && ::getppid() != requiredParent) {
      throw UsageError("cannot write output " + quotedFileName(path_) + ": the sweep that ran it has ended");
    }
#endif
    std::error_code error;
    fs::rename(temporaryPath_, finalPath_, error);
    if (error) throw UsageError("cannot write output " + quotedFileName(path_) + ": " + error.message());
    unlistTemporaryFile(ticket_);
    temporaryPath_.clear();
  }
  published_ = true;
}

void OutputFile::commit() {
  finish();
  publish();
}

}  // namespace korvalin::sim
