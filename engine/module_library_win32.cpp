// The module loader on Windows: LoadLibraryA and GetProcAddress.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/module_library.h"

namespace korvalin::engine {

namespace {

// The system's text for the thread's last error, without its line break.
std::string lastErrorText() {
  const DWORD code = GetLastError();
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) message.pop_back();
  // The text is read without its inserts: "%1" stands where the file's name
  // would go ("%1 is not a valid Win32 application."), and the name is said
  // before the text already. A text with other inserts is left out.
  for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1", at)) {
    message.replace(at, 2, "the module");
  }
  if (message.empty() || message.find('%') != std::string::npos) return "error " + std::to_string(code);
  return message + " (error " + std::to_string(code) + ")";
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
  const std::string fault = moduleFault(path);
  if (!fault.empty()) {
    error = path + ": " + fault;
    return nullptr;
  }
  // A relative name is looked up along the DLL search path; the absolute
  // path always names the file.
  std::error_code absoluteError;
  const std::string file = std::filesystem::absolute(path, absoluteError).string();
  HMODULE handle = LoadLibraryA(file.c_str());
  if (handle == nullptr) {
    // The system's text does not name the file; dlerror's does, so say it here too.
    error = path + ": " + lastErrorText();
    return nullptr;
  }
  return std::make_unique<Win32ModuleLibrary>(handle);
}

}  // namespace korvalin::engine
