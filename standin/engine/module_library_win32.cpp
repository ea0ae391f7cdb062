// The module loader on Windows: LoadLibraryA and GetProcAddress.
#include <windows.h>

#include <string>

#include "standin/engine/module_library.h"

namespace korvalin::engine {

namespace {

// The system's text for the thread's last error, without its line break.
std::string lastErrorText() {
  const DWORD code = GetLastError();
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

class Win32ModuleLibrary final : public ModuleLibrary {
 public:
  explicit Win32ModuleLibrary(HMODULE handle) : handle_(handle) {}
  ~Win32ModuleLibrary() override { FreeLibrary(handle_); }
  Win32ModuleLibrary(const Win32ModuleLibrary &) = delete;
  Win32ModuleLibrary &operator=(const Win32ModuleLibrary &) = delete;

  MexFunctionEntry findMexFunction() const override {
    const FARPROC symbol = GetProcAddress(handle_, "mexFunction");
    // FARPROC is a generic function pointer; going through void (*)() tells
    // the compiler the change of signature is meant.
    return reinterpret_cast<MexFunctionEntry>(reinterpret_cast<void (*)()>(symbol));
  }

 private:
  HMODULE handle_;
};

}  // namespace

std::unique_ptr<ModuleLibrary> openModuleLibrary(const std::string &path, std::string &error) {
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    // The system's text does not name the file; dlerror's does, so say it here too.
    error = path + ": " + lastErrorText();
    return nullptr;
  }
  return std::make_unique<Win32ModuleLibrary>(handle);
}

}  // namespace korvalin::engine
