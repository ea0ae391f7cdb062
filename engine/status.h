// The outcome of a call into a model: success, or the error that stopped it,
// with the block and the host method it arose in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korvalin::engine {

// One block instance of a model: the index in the order the blocks were added.
struct BlockId {
  std::uint32_t index;
  friend bool operator==(BlockId, BlockId) = default;
};

// What stopped a model (or what the host ignored, when told to go on).
struct ErrorReport {
  std::optional<BlockId> block;  // none for an error of the model as a whole
  std::string blockPath;         // the block's path as the host reports it; empty without a block
  std::string method;            // the host method being called, or the host's own phase
  std::string text;              // the block's own text, or the engine's
  std::string message;           // as shown to the user
};

// Success, or an error. Cheap to return and copy: success holds nothing.
class Status {
 public:
  // Success.
  Status() = default;

  // "error in '<block path>' (<method>): <text>".
  static Status blockError(BlockId block, std::string blockPath, std::string method, std::string text);
  // An error of the model as a whole (loading the module, calls out of order): the text alone.
  static Status modelError(std::string text);

  bool ok() const { return report_ == nullptr; }
  // The message shown to the user; empty on success.
  const std::string &message() const;
  // The details; null on success.
  const ErrorReport *error() const { return report_.get(); }

 private:
  explicit Status(ErrorReport report);
  std::shared_ptr<const ErrorReport> report_;
};

// A warning a block showed through mexWarnMsgTxt; each distinct text is kept
// once per block, in the order of first appearance.
struct Warning {
  BlockId block;
  std::string text;
};

}  // namespace korvalin::engine
