// The steps a run's plot shows: --plot-steps A:B, steps A to B inclusive.
#pragma once

#include <cstdint>
#include <string>

namespace korvalin::sim {

struct StepWindow {
  std::int64_t first;
  std::int64_t last;  // B past the run's end: the plot ends with the run
  std::string text;   // as given, for messages
};

// Throws UsageError unless the text is A:B with whole numbers 0 <= A <= B.
StepWindow parseStepWindow(const std::string &text);

// Throws UsageError when the window starts past the last of the run's steps.
void checkWindowWithin(const StepWindow &window, std::int64_t steps);

}  // namespace korvalin::sim
