// Where the simulator finds the module when --module is not given.
#include "sim/run/module_path.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvalin::sim {

namespace {

// The build names both (sim/CMakeLists.txt): the module's file name, and
// where an installed tree keeps it, relative to the program's directory.
constexpr const char *kModuleFileName = KORVALIN_MODULE_FILE_NAME;
constexpr const char *kInstalledModuleDir = KORVALIN_INSTALLED_MODULE_DIR;

#ifdef _WIN32
std::filesystem::path executablePath() {
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  // A full buffer means a truncated path.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::filesystem::path(std::string(buffer, length));
}
#else
std::filesystem::path executablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}
#endif

}  // namespace

std::string defaultModulePath() {
  const std::filesystem::path executable = executablePath();
  if (executable.empty()) return kModuleFileName;
  const std::filesystem::path directory = executable.parent_path();
  const std::filesystem::path beside = directory / kModuleFileName;
  const std::filesystem::path installed = (directory / kInstalledModuleDir / kModuleFileName).lexically_normal();
  std::error_code error;
  // An installed tree's own module first: a file of that name that happens
  // to lie in bin/ beside the program is not the tree's.
  if (std::filesystem::exists(installed, error)) return installed.string();
  return beside.string();
}

}  // namespace korvalin::sim
