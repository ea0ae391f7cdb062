// What the stand-in host itself uses of its array and error services, beyond
// the MEX interface that modules see: the boundary of a MEX call, the error
// that mexErrMsgTxt raises, and the warning channel.
#pragma once

#include <stdexcept>
#include <string>

#include "host/mex_services.h"

namespace korvalin::standin {

// Raised by mexErrMsgTxt; the host catches it at the boundary of the call.
class KORVALIN_MEX_API MexError : public std::runtime_error {
 public:
  explicit MexError(const std::string &text);
  ~MexError() override;
};

// One MEX call. mxCalloc storage made while the scope is the innermost one is
// released when it ends, as the host does when a call returns. Scopes nest.
// Outside every scope, mxCalloc storage lives until mxFree or the end of the
// process.
class KORVALIN_MX_API MexCallScope {
 public:
  MexCallScope();
  ~MexCallScope();
  MexCallScope(const MexCallScope &) = delete;
  MexCallScope &operator=(const MexCallScope &) = delete;
};

// Number of mxCalloc blocks alive in every scope together (for tests).
KORVALIN_MX_API std::size_t liveCallocBlocks();

// The warning channel: every mexWarnMsgTxt text goes to the handler. The
// default handler prints "Warning: <text>" to standard error.
using WarningHandler = void (*)(void *context, const char *text);
struct WarningChannel {
  WarningHandler handler;
  void *context;
};
// Installs a handler (null restores the default) and returns the previous one.
// Called through the GOT entry directly where GCC targets x86 ELF, as the
// module's accessors are: the engine swaps channels around every model step.
#if defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && (defined(__x86_64__) || defined(__i386__))
__attribute__((noplt))
#endif
KORVALIN_MEX_API WarningChannel setWarningChannel(WarningChannel channel);

// An array of any class, including those that mxCreateNumericArray does not
// make (cell, struct, function, unknown): a cell's or a struct's data is
// zeroed storage of pointer-sized elements that nothing reads; a function
// handle and an object hold none. For tests that hand a module every kind of
// argument.
KORVALIN_MX_API mxArray *createArrayOfClass(mxClassID classId, mwSize ndim, const mwSize *dims,
                                            mxComplexity complexity);

}  // namespace korvalin::standin
