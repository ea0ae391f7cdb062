// A model of block instances run by the engine as the host would run them:
// the module loaded from its file, every context and buffer owned here.
//
//   Model model("build/korvalin.mexa64", Dispatch::Direct);
//   BlockId pid = model.addBlock(spec);
//   if (Status s = model.initialize(); !s.ok()) { report(s.message()); }
//   std::span<std::int32_t> r = model.inputSignal(pid, 0);   // fill r and fb
//   Status s = model.step();
//   std::span<const std::int32_t> y = model.outputSignal(pid);
//
// Lifecycle: addBlock (any number) -> registerBlocks -> propagate -> start
// -> step (any number) -> terminate, then, for another simulation of the
// same model, restart -> step (any number) -> terminate, as often as wanted.
// initialize() runs the phases not yet run up to start. An error stops the model: later calls return the same
// status without calling a block, but terminate() still reaches the started
// blocks. Calling a phase out of order is an error of the model; a BlockId
// the model did not give out throws std::out_of_range.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/block_spec.h"
#include "engine/declaration.h"
#include "engine/dispatch.h"
#include "engine/status.h"
#include "standin/fixedpoint/type_table.h"

namespace korvalin::engine {

struct ModelOptions {
  // The host goes on after a block error (for tests and fuzzing); the errors
  // are kept in ignoredErrors(). An overrun of a host array still stops the model.
  bool ignoreBlockErrors = false;
  // The model's Data Type Override setting.
  DataTypeOverride dataTypeOverride = DataTypeOverride::UseLocal;
};

class Model {
 public:
  // Loads the module file (its model name is the file name without directory
  // and extension); a failure to load is reported by the first phase.
  Model(const std::string &modulePath, Dispatch dispatch, ModelOptions options = {});
  // Calls mdlTerminate of blocks started and not terminated, releases every
  // context and buffer, then closes the module.
  ~Model();
  Model(const Model &) = delete;
  Model &operator=(const Model &) = delete;

  // Adds a block instance; only before registerBlocks (std::logic_error otherwise).
  BlockId addBlock(const BlockSpec &spec);

  // registerBlocks, propagate and start, whichever have not run yet.
  Status initialize();
  // The registration call of every block, in the order they were added.
  Status registerBlocks();
  // The host's propagation of every block (see propagateBlock), each block in turn.
  Status propagate();
  // Checks every port is resolved, then per phase over all blocks:
  // mdlInitializeSampleTimes (into arrays as long as the declared count),
  // mdlSetWorkWidths (with the work-vector-count function), allocation of
  // port buffers and work vectors, mdlStart.
  Status start();
  // One mdlOutputs of every block, in the order they were added. Allocates nothing.
  Status step();
  // One mdlOutputs of this block alone.
  Status stepBlock(BlockId block);
  // mdlTerminate of every started block, through its slot in both dispatch modes.
  Status terminate();
  // Another simulation of a model that started and was terminated without
  // an error, as a host runs one model again: registration, propagation and
  // the work widths stand as they were, so the module is not called for
  // them again. Every port buffer and work vector is zeroed as allocation
  // made it; the warnings and ignored errors go back to those given up to
  // allocation; then mdlCheckParameters of each block whose dialog values
  // changed since its last start, and mdlStart of every block.
  Status restart();
  // Before registration or between simulations (terminated, not stopped):
  // gives the block's dialog parameter at index a new value, where it is a
  // real double scalar (what a dialog's number is): its class and size stay,
  // so what registration and the work widths found of them stands; the
  // value is the block's to check at restart (mdlCheckParameters). An array
  // the model shares with another holder is replaced by one of its own.
  Status setDialogParameterValue(BlockId block, std::int32_t index, double value);

  // Single host calls on one block, between registration and start, for
  // tests and fuzzing that resolve ports in their own order.
  Status proposeInputDimensions(BlockId block, std::int32_t port, const DimensionRecord &record);
  Status proposeOutputDimensions(BlockId block, std::int32_t port, const DimensionRecord &record);
  Status proposeInputFrameData(BlockId block, std::int32_t port, std::int32_t frameData);
  Status proposeInputDataType(BlockId block, std::int32_t port, std::int32_t dataTypeId);
  Status proposeOutputDataType(BlockId block, std::int32_t port, std::int32_t dataTypeId);

  // The input's buffer for the caller to fill before a step, as int32
  // values; empty before start or when the port has no buffer.
  std::span<std::int32_t> inputSignal(BlockId block, std::int32_t port);
  // The output's buffer as the last step left it; empty before start.
  std::span<const std::int32_t> outputSignal(BlockId block, std::int32_t port = 0) const;
  // The work vector's contents by its declared name; empty when there is none.
  std::span<const std::int32_t> workVector(BlockId block, std::string_view name) const;
  // The fraction length of the port's data type; none unless it is a fixed-point type.
  std::optional<std::int32_t> outputFractionLength(BlockId block, std::int32_t port = 0) const;
  std::optional<std::int32_t> inputFractionLength(BlockId block, std::int32_t port) const;

  // Warnings of every block, each distinct text once per block.
  const std::vector<Warning> &warnings() const;
  // The block errors the host went past under ignoreBlockErrors, in order.
  const std::vector<Status> &ignoredErrors() const;
  // The error that stopped the model; success while it runs.
  const Status &stopStatus() const;

  // What the block declared and the host resolved, as of now.
  Declaration declaration(BlockId block) const;
  const std::string &blockPath(BlockId block) const;
  std::size_t blockCount() const;
  const std::string &modelName() const;
  Dispatch dispatch() const;
  // The module's entry point; null when it did not load.
  MexFunctionEntry mexFunction() const;
  // The model's data type table (Data Type Override settings, registered
  // types, scripted registrations for tests).
  standin::DataTypeTable &dataTypes();
  // The block's context itself, for tests that look at or damage what the
  // host keeps. Valid as long as the model.
  SimStruct &context(BlockId block);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvalin::engine
