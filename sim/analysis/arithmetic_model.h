// The analysis model: every element's controller step computed beside the
// block with exact wide arithmetic, counting the steps at which each place
// wraps, the steps at each output limit, and the range of every signal.
// Its 32-bit results must equal the block's at every step; check() says
// where they first do not.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/analysis/run_result.h"

namespace korvalin::sim {

// The Q values the block uses, as effectiveParameters gives them.
struct ModelCoefficients {
  std::int32_t kp, ki, ksat, kd, lo, hi;
};
ModelCoefficients coefficientsOf(const std::vector<EffectiveParameter> &parameters);

// Where the model and the block first differ after a step.
struct Disagreement {
  std::size_t element;
  std::string what;  // "the output y", "PREV_OUT", "UI_REG3", "UD_REG3"
  std::int32_t block;
  std::int32_t model;
};

class ArithmeticModel {
 public:
  // The state starts at 0, as the block's after start. results is width
  // elements long and gathers the counts, the time at the limits and, with
  // keepRanges, the ranges (a run that reports none skips their cost).
  ArithmeticModel(const ModelCoefficients &c, std::int32_t q, std::vector<ElementResult> &results,
                  bool keepRanges = true);

  // Step k of every element from the block's inputs. Returns whether any
  // place of any element wrapped at this step.
  bool step(std::int64_t k, std::span<const std::int32_t> r, std::span<const std::int32_t> fb);

  // The model's output and state after the last step against the block's.
  std::optional<Disagreement> check(std::span<const std::int32_t> y, std::span<const std::int32_t> prev,
                                    std::span<const std::int32_t> ui, std::span<const std::int32_t> ud) const {
    // One test over all four arrays at every step; which one differs only when one does.
    std::uint32_t differences = 0;
    for (std::size_t i = 0; i < y_.size(); ++i) {
      differences |= static_cast<std::uint32_t>((y[i] ^ y_[i]) | (ui[i] ^ ui_[i]) | (ud[i] ^ ud_[i]) |
                                                (prev[i] ^ prev_[i]));
    }
    if (differences == 0) [[likely]] return std::nullopt;
    return firstDifference(y, prev, ui, ud);
  }

  // Which limit chose element i's output at the last step: 1 upper, -1 lower, 0 none.
  int limitAt(std::size_t i) const { return limit_[i]; }
  std::span<const std::int32_t> output() const { return y_; }

  // Ends the runs at a limit that are still open; call once after the last step.
  void finish();

  // Run-wide ranges of the intermediate results that no signal holds, by place.
  const std::array<ValueRange, kWrapPlaceCount> &placeRanges() const { return placeRanges_; }
  std::int64_t totalWraps() const { return totalWraps_; }
  const std::optional<WrapEvent> &firstWrap() const { return firstWrap_; }

  // Sets element i's state, as a block's work vectors might hold it.
  void setState(std::size_t i, std::int32_t prev, std::int32_t ui, std::int32_t ud) {
    prev_[i] = prev;
    ui_[i] = ui;
    ud_[i] = ud;
  }
  // For tests of the check: changes element i's integral state by one LSB.
  void perturbIntegral(std::size_t i) { ui_[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(ui_[i]) ^ 1u); }

 private:
  void closeRun(std::size_t i);
  std::optional<Disagreement> firstDifference(std::span<const std::int32_t> y, std::span<const std::int32_t> prev,
                                              std::span<const std::int32_t> ui, std::span<const std::int32_t> ud) const;
  template <bool ShiftRight, bool KeepRanges>
  bool stepAll(std::int64_t k, std::span<const std::int32_t> r, std::span<const std::int32_t> fb);

  ModelCoefficients c_;
  std::int32_t q_;
  bool keepRanges_;
  std::vector<ElementResult> &results_;
  std::vector<std::int32_t> y_, prev_, ui_, ud_;
  std::vector<std::int8_t> limit_;
  std::vector<std::int64_t> run_;  // length of the current run at limit_
  std::array<ValueRange, kWrapPlaceCount> placeRanges_{};
  std::int64_t totalWraps_ = 0;
  std::optional<WrapEvent> firstWrap_;
};

}  // namespace korvalin::sim
