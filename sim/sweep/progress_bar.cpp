// The sweep's progress on standard error, only when it is a terminal.
#include "sim/sweep/progress_bar.h"

#include <cstdio>
#include <string>

namespace korvalin::sim::sweep {

namespace {

// Turns a count of finished runs into one status line with a bar, a percentage, a rate and an
// estimate of the time left. The clock starts when the bar is constructed, so the rate is the
// average since then and the estimate assumes the remaining runs keep that pace. Each call to
// show() works from the count it is given and keeps nothing for the next.
constexpr int kBarWidth = 30;

std::string durationText(double seconds) {
  char text[32];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.0f s", seconds);
  } else if (seconds < 3600) {
    const long long whole = static_cast<long long>(seconds);
    std::snprintf(text, sizeof text, "%lld min %lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%.1f h", seconds / 3600);
  }
  return text;
}

}  // namespace

ProgressBar::ProgressBar(std::uint64_t totalRuns)
    : total_(totalRuns), started_(std::chrono::steady_clock::now()) {}

void ProgressBar::show(std::uint64_t runsDone) {
  // A total of zero has no share to show and would divide by zero below.
  if (!line_.enabled() || total_ == 0) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const double share = static_cast<double>(runsDone) / static_cast<double>(total_);
  const double rate = seconds > 0 ? static_cast<double>(runsDone) / seconds : 0.0;
  // The cast rounds down, so 0.99 of the runs fills 29 of 30 places. runsDone must not exceed
  // total_, or the count of dots goes negative.
  const int filled = static_cast<int>(share * kBarWidth);
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  const std::string left = rate > 0 ? durationText(static_cast<double>(total_ - runsDone) / rate) + " left" : "";
  char text[200];
  std::snprintf(text, sizeof text, "korvalin-sim sweep: [%s] %llu of %llu runs (%.0f%%), %.*f runs/s, %s", bar.c_str(),
                static_cast<unsigned long long>(runsDone), static_cast<unsigned long long>(total_), 100.0 * share,
                rate < 10 ? 1 : 0, rate, left.c_str());
  line_.show(text);
}

}  // namespace korvalin::sim::sweep
