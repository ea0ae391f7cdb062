// The advice of a single run, checked by running.
#include "sim/run/advice.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "sim/analysis/headroom.h"
#include "sim/run/simulation.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

// The scenario's run at fraction length q, quietly, writing nothing; its
// shortfall, or none when it holds. A run that stops holds nothing.
std::optional<std::string> shortfallAt(const SimOptions &options, int q, int margin, ModelCache *models) {
  SimOptions again = options;
  again.fractionLength = q;
  again.summary = false;
  again.report.clear();
  again.plot.clear();
  again.designRanges.reset();  // the advice is the scenario's own; the declared ranges are not rerun
  RunHooks hooks;
  hooks.writeOutputs = false;
  hooks.printMessages = false;
  hooks.headroomOnly = true;
  hooks.checkAdvice = false;
  hooks.models = models;
  const RunResult result = simulateOnce(again, hooks);
  if (result.exitStatus == kExitModelStopped) return "the run stops: " + result.message;
  return shortfallOf(result, margin);
}

std::string bitsText(int bits) { return std::to_string(bits) + (bits == 1 ? " bit" : " bits"); }

}  // namespace

void adviseByRunning(const SimOptions &options, RunResult &result, ModelCache *models) {
  Headroom &h = result.headroom;
  const int margin = options.marginBits;
  h.marginBits = margin;
  h.advice.reset();
  if (options.raw) {
    h.adviceReason = "not checked: --raw input holds stored integers of Q" + std::to_string(result.fractionLength) +
                     ", which stand for other values at another fraction length";
    return;
  }
  if (options.input == "-") {
    h.adviceReason = "not checked: standard input cannot be read again; give the signals as a file";
    return;
  }
  // Each fraction length is run at most once; this run answers for its own.
  std::map<int, std::optional<std::string>> tried;
  const auto shortfall = [&](int q) -> const std::optional<std::string> & {
    auto found = tried.find(q);
    if (found != tried.end()) return found->second;
    if (q == result.fractionLength && result.exitStatus != kExitModelStopped) {
      return tried.emplace(q, shortfallOf(result, margin)).first->second;
    }
    try {
      return tried.emplace(q, shortfallAt(options, q, margin, models)).first->second;
    } catch (const UsageError &error) {
      return tried.emplace(q, "the run is refused: " + std::string(error.what())).first->second;
    }
  };
  // Start where the run's headroom points, then walk to the largest that holds.
  const int start = std::clamp(std::min(h.signalsFitUpTo - margin, h.parametersFitUpTo), kLowestAcceptedQ, kHighestAcceptedQ);
  int q = start;
  if (!shortfall(q)) {
    while (q < kHighestAcceptedQ && !shortfall(q + 1)) ++q;
  } else {
    while (q >= kLowestAcceptedQ && shortfall(q)) --q;
  }
  if (q < kLowestAcceptedQ) {
    h.adviceReason = "no fraction length from Q" + std::to_string(kLowestAcceptedQ) + " to Q" +
                     std::to_string(kHighestAcceptedQ) + " holds this scenario with " + bitsText(margin) +
                     " of headroom; at Q1 " + *shortfall(kLowestAcceptedQ);
    return;
  }
  h.advice = q;
  h.adviceReason = "the largest fraction length at which this scenario, run there, has no wrap-around and keeps " +
                   bitsText(margin) + " of headroom";
  if (q == kHighestAcceptedQ) {
    h.adviceReason += " (the largest the block accepts)";
  } else {
    h.adviceReason += "; at Q" + std::to_string(q + 1) + " " + *shortfall(q + 1);
  }
}

}  // namespace korvalin::sim
