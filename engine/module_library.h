// Loading a module file as the host does: open it by path, find its entry
// point mexFunction, close it. One implementation per platform loader.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/host_services.h"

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

// Opens exactly the module file at path (a bare name is a file in the
// current directory, never one the loader would find on its search path)
// with the platform's loader, all symbols resolved now, none made visible
// to other modules. Null when the file is not a complete shared object for
// this platform, is not a block by its symbols (moduleSymbolFault), or the
// loader refuses it, with the reason in error.
std::unique_ptr<ModuleLibrary> openModuleLibrary(const std::string &path, std::string &error);

// Empty when the file at path is a complete shared object for this platform
// (ELF, or PE on Windows): its headers, and the part of the file each of its
// segments or sections occupies, lie within the file. Otherwise why not,
// as "it is cut short (segment 3 lies beyond its end)".
std::string moduleFormatFault(const std::string &path);

// Empty when the file, by its dynamic symbol table (ELF) or its export and
// import directories (PE), read before anything of it runs, is a block: it
// exports mexFunction and imports none of the host services that register
// something with the host or reach beyond the call (an exit hook, a lock,
// persistent storage, host code, the host's workspace). Otherwise why not.
// Call it only on a file moduleFormatFault accepts.
std::string moduleSymbolFault(const std::string &path);

// moduleFormatFault, then moduleSymbolFault: empty when the file at path
// passes both. A file that passed once in this process, and has kept its
// path, size and time of last writing, is not read again.
std::string moduleFault(const std::string &path);

// The name under which the host knows a module: the file name without its
// directory and without its extension ("build/korvalin.mexa64" -> "korvalin").
std::string moduleNameOf(std::string_view path);

}  // namespace korvalin::engine
