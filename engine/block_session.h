// One block instance that a host program runs through the engine on behalf
// of its user (the Octave host functions, the Python package): the module
// loaded from its file, the block registered with a context the engine
// owns, its ports propagated, its work vectors and buffers made, and the
// calls of both dispatch modes, all as the engine does them natively. What
// the program shows of errors and warnings is its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/block_spec.h"
#include "engine/dispatch.h"
#include "engine/model.h"
#include "sfun/contract/block_contract.h"

namespace korvalin::engine {

// How a session builds its model and converts its signals.
struct SessionOptions {
  std::int32_t fractionLength = 24;
  Dispatch dispatch = Dispatch::Direct;
  DataTypeOverride dataTypeOverride = DataTypeOverride::UseLocal;
  std::string blockPath = "untitled/PID Controller";
  std::string modulePath;
  bool raw = false;  // signals are the stored 32-bit integers, not real values
  // How the host's user asks for raw mode, for the message about real
  // signals on ports without a fixed-point type.
  std::string rawModeHint = "in raw mode";
};

// An engine error: its message, as the engine gives it, and the warnings
// the block gave before it that the host has not taken yet (the user's to
// see). A block error is one of the block or of the host's checks of it;
// otherwise the model as a whole failed, such as a module that did not load.
class BlockFailure : public std::runtime_error {
 public:
  explicit BlockFailure(const Status &status, std::vector<std::string> warnings = {});
  // A message composed by the host program, of the block or not.
  BlockFailure(const std::string &message, bool blockError)
      : std::runtime_error(message), blockError_(blockError) {}
  bool blockError() const { return blockError_; }
  const std::vector<std::string> &warnings() const { return warnings_; }

 private:
  bool blockError_;
  std::vector<std::string> warnings_;
};

class BlockSession {
 public:
  // Registers, propagates and starts the block with the widths of its two
  // inputs; throws BlockFailure when the module or the block refuses. A
  // failure leaves nothing behind: the model is released with the exception.
  BlockSession(std::vector<DialogParam> params, std::int32_t width0, std::int32_t width1,
               const SessionOptions &options);

  bool raw() const { return raw_; }
  // The input's buffer, to fill before a step; port 0 is r, port 1 fb.
  std::span<std::int32_t> input(std::int32_t port) { return model_.inputSignal(block_, port); }
  // One mdlOutputs; throws BlockFailure.
  void step() {
    const Status status = model_.step();
    if (!status.ok()) [[unlikely]] fail(status);
  }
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

  // The block's warnings (each distinct text once), as shown to the user:
  // "in '<block path>': <text>".
  std::vector<std::string> warnings() const;
  // Whether the block gave warnings not taken yet.
  bool hasNewWarnings() const { return model_.warnings().size() > warningsTaken_; }
  // The warnings not taken yet, counted as taken.
  std::vector<std::string> takeNewWarnings();

 private:
  // Throws BlockFailure with the warnings not taken yet.
  [[noreturn]] void fail(const Status &status);

  Model model_;
  BlockId block_{0};
  bool raw_;
  std::string rawModeHint_;
  std::size_t warningsTaken_ = 0;
};

// The names hosts give the block's work vectors (kWorkVectorNames), in
// their order.
inline constexpr const char *kStateNames[kNumWorkVectors] = {"prev", "ui", "ud"};

// The six stored integers the block computes with at fraction length q: each
// parameter's first real element, narrowed to single and converted with toQ;
// 0 for one that is not a non-empty numeric or logical array.
std::vector<std::int32_t> effectiveParameters(const std::vector<DialogParam> &params, std::int32_t q);

}  // namespace korvalin::engine
