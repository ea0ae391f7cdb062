// Loading a module file as the host does: open it by path, find its entry
// point mexFunction, close it. One implementation per platform loader.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "standin/engine/host_services.h"

namespace korvalin::engine {

// The module's one exported entry point.
using MexFunctionEntry = void (*)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

// An open module file. Destroying it closes the file; nothing obtained from
// it may be used afterwards.
class ModuleLibrary {
 public:
  virtual ~ModuleLibrary() = default;
  // The exported mexFunction; null when the file exports none.
  virtual MexFunctionEntry findMexFunction() const = 0;
};

// Opens the module file at path with the platform's loader (all symbols
// resolved now, none made visible to other modules). Null when the loader
// refuses it, with the loader's reason in error.
std::unique_ptr<ModuleLibrary> openModuleLibrary(const std::string &path, std::string &error);

// The name under which the host knows a module: the file name without its
// directory and without its extension ("build/korvalin.mexa64" -> "korvalin").
std::string moduleNameOf(std::string_view path);

}  // namespace korvalin::engine
