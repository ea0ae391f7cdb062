// The fuzz targets' common checks.
#include "fuzz/support/invariants.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvalin::fuzz {

namespace {

void collect(void *context, const char *text) {
  const std::size_t length = std::strlen(text);
  if (length > kMaxWarningLength) invariantBroken("warning longer than its buffer", text);
  if (std::memchr(text, '\n', length) != nullptr) invariantBroken("warning holds a newline", text);
  trace("warning: %s", text);
  static_cast<WarningCollector *>(context)->texts.emplace_back(text, length);
}

}  // namespace

bool verbose() {
  static const bool on = std::getenv("KORVALIN_FUZZ_VERBOSE") != nullptr;
  return on;
}

void trace(const char *format, ...) {
  if (!verbose()) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

void invariantBroken(const char *what, const std::string &detail) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n%s\n", what, detail.c_str());
  std::abort();
}

WarningCollector::WarningCollector() : previous_(standin::setWarningChannel({collect, this})) {}

WarningCollector::~WarningCollector() { standin::setWarningChannel(previous_); }

bool takeErrorStatus(SimStruct *S) {
  const char *text = getErrorStatus(S);
  if (text == nullptr) return false;
  // Reading it all is the check: the sanitizer stops at a text that is gone.
  volatile std::size_t length = std::strlen(text);
  (void)length;
  setErrorStatus(S, nullptr);
  return true;
}

}  // namespace korvalin::fuzz
