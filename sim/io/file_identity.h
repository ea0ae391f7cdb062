// Which file a name on the command line stands for, so that two options
// naming one file are told apart from two files: the same path once links
// and relative parts are resolved, or (for files that exist) the same
// device and inode, whatever the names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvalin::sim {

// The path a replace by renaming writes: a symbolic link stays, and the
// file it names (existing or not) is the one replaced. Chains are followed
// as far as the system follows them.
std::filesystem::path linkTargetOf(const std::filesystem::path &path);

// Empty when every symbolic link on the way from path to the file it names
// may be followed; otherwise why not. As with the kernel's protected-symlinks
// rule, a link is followed only when it is the user's own, or its folder's
// owner's, or its folder is one that no one else may write (neither group nor
// others have write permission): a link that another user placed in a shared
// folder is never followed, so an output cannot be sent through it into a
// folder the user did not name. Always empty on Windows.
std::string untrustedLinkFault(const std::filesystem::path &path);

enum class StreamUse { Reads, Writes };

struct FileIdentity {
  // "-" is the standard input (Reads) or output (Writes).
  FileIdentity(const std::string &path, StreamUse use);

  bool standardStream = false;
  StreamUse use;
  std::filesystem::path resolved;  // absolute, links resolved; empty for a stream
  bool exists = false;
  bool characterDevice = false;    // a terminal, /dev/null: holds nothing to lose
#ifndef _WIN32
  std::uint64_t device = 0, inode = 0;
#endif
};

// True when writing one would destroy or mix with the other. Character
// devices never count: a terminal or /dev/null takes any number of writers.
bool sameFile(const FileIdentity &a, const FileIdentity &b);

}  // namespace korvalin::sim
