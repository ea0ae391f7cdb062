// Which file a name on the command line stands for.
#include "sim/io/file_identity.h"

#include <algorithm>
#include <cwctype>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "sim/text/quoted_text.h"

namespace korvalin::sim {

namespace fs = std::filesystem;

// The loop stops at the first name that is not a symbolic link, a missing one included, so a
// dangling link gives the path it points to. A cycle ends after 40 links, and the path returned is
// then still a link.
fs::path linkTargetOf(const fs::path &path) {
  fs::path current = path;
  std::error_code error;
  for (int link = 0; link < 40 && fs::is_symlink(fs::symlink_status(current, error)); ++link) {
    const fs::path target = fs::read_symlink(current, error);
    if (error) break;
    // A relative target counts from the folder of the link, not the working directory: /a/b
    // pointing to ../c gives /a/../c.
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current;
}

std::string untrustedLinkFault(const fs::path &path) {
#ifdef _WIN32
  (void)path;
  return "";
#else
  fs::path current = path;
  std::error_code error;
  // The same walk as in linkTargetOf: both must visit the same links, or the one followed is not
  // the one judged here.
  for (int link = 0; link < 40 && fs::is_symlink(fs::symlink_status(current, error)); ++link) {
    struct stat linkInfo {}, folderInfo {};
    // A bare name has an empty parent path, which stat would reject, so the working directory
    // stands in.
    const fs::path folder = current.has_parent_path() ? current.parent_path() : fs::path(".");
    if (::lstat(current.c_str(), &linkInfo) != 0 || ::stat(folder.c_str(), &folderInfo) != 0) break;
    const bool shared = (folderInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // In a root-owned folder with mode 1777, user 1000 is refused a link of user 1001, but may
    // follow their own or root's.
    if (shared && linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folderInfo.st_uid) {
      return quotedFileName(current.string()) + " is a symbolic link of another user (uid " + std::to_string(linkInfo.st_uid) +
             ") in " + quotedFileName(folder.string()) + ", a folder others may write; it is not followed";
    }
    const fs::path target = fs::read_symlink(current, error);
    if (error) break;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return "";
#endif
}

FileIdentity::FileIdentity(const std::string &path, StreamUse streamUse) : use(streamUse) {
  standardStream = path == "-";
#ifdef _WIN32
  if (standardStream) return;
  std::error_code error;
  // weakly_canonical leaves a dangling link's own name in place, so the links are followed first;
  // the part of the path that does not exist is only normalized.
  resolved = fs::weakly_canonical(fs::absolute(linkTargetOf(path), error), error);
  // Windows compares names without regard to case.
  std::wstring folded = resolved.wstring();
  std::transform(folded.begin(), folded.end(), folded.begin(), [](wchar_t c) { return std::towlower(c); });
  resolved = folded;
  const fs::file_status status = fs::status(path, error);
  exists = fs::exists(status);
  characterDevice = fs::is_character_file(status);
#else
  struct stat info {};
  if (standardStream) {
    // The descriptor itself is asked, so a stream redirected to a file carries that file's device
    // and inode and can match a path given by name.
    exists = ::fstat(use == StreamUse::Reads ? STDIN_FILENO : STDOUT_FILENO, &info) == 0;
  } else {
    std::error_code error;
    resolved = fs::weakly_canonical(fs::absolute(linkTargetOf(path), error), error);
    exists = ::stat(path.c_str(), &info) == 0;
  }
  if (exists) {
    characterDevice = S_ISCHR(info.st_mode);
    device = static_cast<std::uint64_t>(info.st_dev);
    inode = static_cast<std::uint64_t>(info.st_ino);
  }
#endif
}

bool sameFile(const FileIdentity &a, const FileIdentity &b) {
  // Tested before the inodes, since two uses of /dev/null would otherwise match by them.
  if (a.characterDevice || b.characterDevice) return false;
  // Two writers of standard output share it, whatever it is.
  if (a.standardStream && b.standardStream && a.use == b.use) return true;
#ifdef _WIN32
  // The constructor returns early for a stream here, so there is nothing to compare with a path.
  if (a.standardStream || b.standardStream) return false;
  if (a.exists && b.exists) {
    std::error_code error;
    if (fs::equivalent(a.resolved, b.resolved, error)) return true;
  }
  return a.resolved == b.resolved;
#else
  if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) return true;
  // Reached by files that do not exist yet too. Streams are excluded because their resolved paths
  // are both empty and would compare equal.
  return !a.standardStream && !b.standardStream && a.resolved == b.resolved;
#endif
}

}  // namespace korvalin::sim
