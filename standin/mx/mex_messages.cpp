// The host's error and warning channels for MEX code.
#include <cstdio>

#include "standin/mx/mx_host.h"

namespace korvalin::standin {

MexError::MexError(const std::string &text) : std::runtime_error(text) {}
MexError::~MexError() = default;

namespace {

void printWarning(void *, const char *text) { std::fprintf(stderr, "Warning: %s\n", text); }

// Constant-initialised, so that reading it needs no guard: the host swaps
// channels around every model step.
constinit WarningChannel current{printWarning, nullptr};

WarningChannel &channel() { return current; }

}  // namespace

WarningChannel setWarningChannel(WarningChannel next) {
  WarningChannel previous = channel();
  channel() = next.handler != nullptr ? next : WarningChannel{printWarning, nullptr};
  return previous;
}

}  // namespace korvalin::standin

extern "C" {

void mexErrMsgTxt(const char *text) { throw korvalin::standin::MexError(text != nullptr ? text : ""); }

void mexWarnMsgTxt(const char *text) {
  const korvalin::standin::WarningChannel &current = korvalin::standin::channel();
  current.handler(current.context, text != nullptr ? text : "");
}

}  // extern "C"
