// The module loader on POSIX systems: dlopen and dlsym.
#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/module_library.h"

namespace korvalin::engine {

namespace {

class PosixModuleLibrary final : public ModuleLibrary {
 public:
  explicit PosixModuleLibrary(void *handle) : handle_(handle) {}
  ~PosixModuleLibrary() override { dlclose(handle_); }
  PosixModuleLibrary(const PosixModuleLibrary &) = delete;
  PosixModuleLibrary &operator=(const PosixModuleLibrary &) = delete;

  MexFunctionEntry findMexFunction() const override {
    void *symbol = dlsym(handle_, "mexFunction");
    // POSIX guarantees that a data pointer from dlsym holds a function
    // address; the copy avoids a cast between object and function pointers.
    MexFunctionEntry entry = nullptr;
    static_assert(sizeof entry == sizeof symbol, "dlsym's result must hold a function address");
    std::memcpy(&entry, &symbol, sizeof entry);
    return entry;
  }

 private:
  void *handle_;
};

}  // namespace

std::unique_ptr<ModuleLibrary> openModuleLibrary(const std::string &path, std::string &error) {
  // RTLD_NOW: an unresolved symbol refuses the file here, not mid-simulation.
  // RTLD_LOCAL: two modules never see each other's symbols.
  const std::string fault = moduleFault(path);
  if (!fault.empty()) {
    error = path + ": " + fault;
    return nullptr;
  }
  // A name with a slash is a file name to dlopen; one without is looked up
  // on the library search path. The absolute path always names the file.
  std::error_code absoluteError;
  const std::string file = std::filesystem::absolute(path, absoluteError).string();
  void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *reason = dlerror();
    error = reason != nullptr ? reason : "the loader gave no reason";
    return nullptr;
  }
  return std::make_unique<PosixModuleLibrary>(handle);
}

}  // namespace korvalin::engine
