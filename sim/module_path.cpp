// Where the simulator finds the module when --module is not given.
#include "sim/module_path.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvalin::sim {

namespace {

#ifdef _WIN32
constexpr const char *kModuleFileName = "korvalin.mexw32";

std::filesystem::path executablePath() {
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  // A full buffer means a truncated path.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::filesystem::path(std::string(buffer, length));
}
#else
constexpr const char *kModuleFileName = "korvalin.mexa64";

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
  return (executable.parent_path() / kModuleFileName).string();
}

}  // namespace korvalin::sim
