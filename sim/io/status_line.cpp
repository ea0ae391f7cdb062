// One line of progress on standard error, rewritten in place.
#include "sim/io/status_line.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace korvalin::sim {

namespace {

// Back to the line's start, and the line erased.
constexpr char kRewrite[] = "\r\033[K";

bool standardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

StatusLine::StatusLine() : StatusLine(stderr, standardErrorIsTerminal()) {}

StatusLine::StatusLine(std::FILE *stream, bool enabled) : stream_(stream), enabled_(enabled) {}

StatusLine::~StatusLine() {
  if (shown_) std::fputs(kRewrite, stream_);
}

void StatusLine::show(std::string_view text) {
  if (!enabled_) return;
  std::fputs(kRewrite, stream_);
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fflush(stream_);
  shown_ = true;
}

}  // namespace korvalin::sim
