// The steps a run's plot shows.
#include "sim/plot/plot_window.h"

#include <string_view>

#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

StepWindow parseStepWindow(const std::string &text) {
  const std::size_t colon = text.find(':');
  const std::string_view whole(text);
  const std::optional<std::int64_t> first =
      colon == std::string::npos ? std::nullopt : parseInt64(whole.substr(0, colon));
  const std::optional<std::int64_t> last =
      colon == std::string::npos ? std::nullopt : parseInt64(whole.substr(colon + 1));
  if (!first || !last || *first < 0 || *last < 0) {
    throw UsageError("--plot-steps: " + quotedInput(text) +
                     " is not of the form A:B with whole steps A and B from 0 (steps count from 0), as 100:300");
  }
  if (*first > *last) {
    throw UsageError("--plot-steps: " + quotedInput(text) + " starts after it ends; give the first step first");
  }
  return StepWindow{*first, *last, text};
}

void checkWindowWithin(const StepWindow &window, std::int64_t steps) {
  if (window.first < steps) return;
  throw UsageError("--plot-steps: " + quotedInput(window.text) + " starts at step " + std::to_string(window.first) +
                   ", past the run's last step " +
                   (steps == 0 ? std::string("(the run has no steps)") : std::to_string(steps - 1)));
}

}  // namespace korvalin::sim
