// Progress of a long run on standard error, only when it is a terminal.
#include "sim/io/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace korvalin::sim {

namespace {

// Runs shorter than this show nothing; after it, a line at most this often.
constexpr auto kQuietStart = std::chrono::seconds(2);
constexpr auto kInterval = std::chrono::milliseconds(250);

bool standardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return ::isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

Progress::Progress(std::int64_t totalSteps)
    : enabled_(standardErrorIsTerminal()),
      totalSteps_(totalSteps),
      started_(std::chrono::steady_clock::now()),
      lastShown_(started_) {}

Progress::~Progress() {
  // Blank the line, so the messages that follow start clean.
  if (shown_) std::fputs("\r\033[K", stderr);
}

bool Progress::lookAtClock() {
  const auto now = std::chrono::steady_clock::now();
  if (now - started_ < kQuietStart || now - lastShown_ < kInterval) return false;
  lastShown_ = now;
  return true;
}

void Progress::show(std::int64_t stepsDone, double fractionRead) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const double rate = seconds > 0.0 ? static_cast<double>(stepsDone) / seconds : 0.0;
  if (totalSteps_ > 0) {
    std::fprintf(stderr, "\r\033[Kkorvalin-sim: step %lld of %lld (%.0f%%), %.3g steps/s",
                 static_cast<long long>(stepsDone), static_cast<long long>(totalSteps_),
                 100.0 * static_cast<double>(stepsDone) / static_cast<double>(totalSteps_), rate);
  } else if (fractionRead >= 0.0) {
    std::fprintf(stderr, "\r\033[Kkorvalin-sim: step %lld (%.0f%% of the input read), %.3g steps/s",
                 static_cast<long long>(stepsDone), 100.0 * fractionRead, rate);
  } else {
    std::fprintf(stderr, "\r\033[Kkorvalin-sim: step %lld, %.3g steps/s", static_cast<long long>(stepsDone), rate);
  }
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace korvalin::sim
