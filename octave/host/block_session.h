// One block instance that an Octave host function runs through the engine:
// the module loaded from its file, the block registered with a context the
// engine owns, its ports propagated, its work vectors and buffers made, and
// the calls of both dispatch modes, all as the engine does them natively.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "octave/host/host_arguments.h"
#include "engine/model.h"

namespace korvalin::octave_host {

// Octave error identifiers and the warning identifier of the host functions.
inline constexpr char kBlockErrorId[] = "korvalin:blockError";      // the block or the host's checks of it
inline constexpr char kHostErrorId[] = "korvalin:hostError";        // the module did not load; no block to run
inline constexpr char kArgumentErrorId[] = "korvalin:badArgument";  // a fault in the arguments
inline constexpr char kHandleErrorId[] = "korvalin:badHandle";      // not a live block's handle
inline constexpr char kBlockWarningId[] = "korvalin:blockWarning";  // a warning the block gave

// An engine error: its message, as the engine gives it, and its identifier.
class BlockFailure : public std::runtime_error {
 public:
  BlockFailure(const engine::Status &status);
  const char *identifier() const { return identifier_; }

 private:
  const char *identifier_;
};

class BlockSession {
 public:
  // Registers, propagates and starts the block with the widths of its two
  // inputs; throws BlockFailure when the module or the block refuses. A
  // failure leaves nothing behind: the model is released with the exception.
  BlockSession(std::vector<engine::DialogParam> params, std::int32_t width0, std::int32_t width1,
               const HostOptions &options);

  bool raw() const { return raw_; }
  // The input's buffer, to fill before a step; port 0 is r, port 1 fb.
  std::span<std::int32_t> input(std::int32_t port) { return model_.inputSignal(block_, port); }
  // One mdlOutputs; throws BlockFailure.
  void step();
  std::span<const std::int32_t> output() const { return model_.outputSignal(block_); }
  // "PREV_OUT", "UI_REG3" or "UD_REG3".
  std::span<const std::int32_t> workVector(std::string_view name) const { return model_.workVector(block_, name); }
  // Fraction lengths of the ports' fixed-point types; for real signals,
  // where the ports have no such type, throws BlockFailure.
  std::int32_t inputFractionLength(std::int32_t port) const;
  std::int32_t outputFractionLength() const;
  // The output's fraction length when it has a fixed-point type.
  std::optional<std::int32_t> outputFractionLengthIfAny() const { return model_.outputFractionLength(block_); }
  // mdlTerminate; throws BlockFailure. The destructor terminates a block not terminated.
  void terminate();

  // The block's warnings (each distinct text once), as shown to the user.
  std::vector<std::string> warnings() const;
  // Shows the warnings not shown yet as Octave warnings (kBlockWarningId).
  void showNewWarnings();

 private:
  engine::Model model_;
  engine::BlockId block_{0};
  bool raw_;
  std::size_t warningsShown_ = 0;
};

// The six stored integers the block computes with at fraction length q: each
// parameter's first real element, narrowed to single and converted with toQ.
std::vector<std::int32_t> effectiveParameters(const std::vector<engine::DialogParam> &params, std::int32_t q);

}  // namespace korvalin::octave_host
