// The checks a module file passes before it is loaded, made once per file
// and process.
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "engine/module_library.h"

namespace korvalin::engine {

namespace {

// A file as the checks saw it: by its absolute path, its size and the time
// it was last written, so that a file replaced or rewritten at the same path
// is checked again.
struct CheckedFile {
  std::string path;
  std::uintmax_t size;
  std::filesystem::file_time_type written;

  bool operator==(const CheckedFile &) const = default;
};

// The identity of the file at path; none when it cannot be read.
bool identityOf(const std::string &path, CheckedFile &identity) {
  // One path object for the three questions: making one from text splits
  // it into its components, which costs more than the questions themselves.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return false;
  identity.path = absolute.string();
  identity.size = std::filesystem::file_size(absolute, error);
  if (error) return false;
  identity.written = std::filesystem::last_write_time(absolute, error);
  return !error;
}

}  // namespace

std::string moduleFault(const std::string &path) {
  // Files that passed, for as long as the process runs: a sweep's workers
  // build a model per run, and each would otherwise read the same file's
  // headers and symbol tables again.
  static std::mutex lock;
  static std::vector<CheckedFile> accepted;
  CheckedFile identity;
  const bool identified = identityOf(path, identity);
  if (identified) {
    const std::lock_guard<std::mutex> hold(lock);
    for (const CheckedFile &file : accepted) {
      if (file == identity) return {};
    }
  }
  std::string fault = moduleFormatFault(path);
  if (fault.empty()) fault = moduleSymbolFault(path);
  if (fault.empty() && identified) {
    const std::lock_guard<std::mutex> hold(lock);
    accepted.push_back(identity);
  }
  return fault;
}

}  // namespace korvalin::engine
