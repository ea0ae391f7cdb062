// Checks every fuzz target makes after each call into the module, and the
// one way they report a broken invariant: a message and abort, which
// libFuzzer records as a crash with its input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/simstruct.h"
#include "standin/mx/mx_host.h"

namespace korvalin::fuzz {

[[noreturn]] void invariantBroken(const char *what, const std::string &detail = {});

// With KORVALIN_FUZZ_VERBOSE set, a target tells what it does (printf
// format), so that a finding's input can be read as a story.
bool verbose();
[[gnu::format(printf, 1, 2)]] void trace(const char *format, ...);

// The warning buffers hold 1023 characters and a terminating zero.
inline constexpr std::size_t kMaxWarningLength = 1023;

// Collects every text the module shows through mexWarnMsgTxt while it is
// installed, after checking it: at most kMaxWarningLength characters and no
// newline. Puts the previous channel back when it goes.
class WarningCollector {
 public:
  WarningCollector();
  ~WarningCollector();
  WarningCollector(const WarningCollector &) = delete;
  WarningCollector &operator=(const WarningCollector &) = delete;

  std::vector<std::string> texts;

 private:
  standin::WarningChannel previous_;
};

// What the host does with the error status after a block method returns:
// reads the text (which must still be a valid string) and clears it.
// Returns whether there was one.
bool takeErrorStatus(SimStruct *S);

}  // namespace korvalin::fuzz
