// Progress of a long run on standard error, only when it is a terminal.
#include "sim/io/progress.h"

#include <cstdio>

namespace korvalin::sim {

namespace {

// Runs shorter than this show nothing; after it, a line at most this often.
constexpr auto kQuietStart = std::chrono::seconds(2);
constexpr auto kInterval = std::chrono::milliseconds(250);

}  // namespace

Progress::Progress(std::int64_t totalSteps)
    : totalSteps_(totalSteps),
      started_(std::chrono::steady_clock::now()),
      lastShown_(started_) {}

bool Progress::lookAtClock() {
  const auto now = std::chrono::steady_clock::now();
  if (now - started_ < kQuietStart || now - lastShown_ < kInterval) return false;
  lastShown_ = now;
  return true;
}

void Progress::show(std::int64_t stepsDone, double fractionRead) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const double rate = seconds > 0.0 ? static_cast<double>(stepsDone) / seconds : 0.0;
  char text[160];
  if (totalSteps_ > 0) {
    std::snprintf(text, sizeof text, "korvalin-sim: step %lld of %lld (%.0f%%), %.3g steps/s",
                  static_cast<long long>(stepsDone), static_cast<long long>(totalSteps_),
                  100.0 * static_cast<double>(stepsDone) / static_cast<double>(totalSteps_), rate);
  } else if (fractionRead >= 0.0) {
    std::snprintf(text, sizeof text, "korvalin-sim: step %lld (%.0f%% of the input read), %.3g steps/s",
                  static_cast<long long>(stepsDone), 100.0 * fractionRead, rate);
  } else {
    std::snprintf(text, sizeof text, "korvalin-sim: step %lld, %.3g steps/s", static_cast<long long>(stepsDone), rate);
  }
  line_.show(text);
}

}  // namespace korvalin::sim
