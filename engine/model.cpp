// A model's lifecycle: loading the module, registering, propagating,
// starting, stepping and terminating its blocks, and what callers read.
#include "engine/model.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/block_host.h"
#include "engine/describe_block.h"
#include "engine/host_caller.h"
#include "engine/module_library.h"
#include "engine/propagation.h"
#include "engine/warning_log.h"

namespace korvalin::engine {

namespace {

// A run moves down this list one phase at a time, except that start() also accepts Registered and
// restart() goes from Terminated back to Running. A failed step leaves the phase where it was; the
// stopped flag, not the phase, then blocks further calls.
enum class Phase { Created, Registered, Propagated, Running, Terminated };

// Each text completes admit's sentence "not possible while the model is ...".
const char *phaseText(Phase phase) {
  switch (phase) {
    case Phase::Created: return "not yet registered";
    case Phase::Registered: return "registered but not propagated";
    case Phase::Propagated: return "propagated but not started";
    case Phase::Running: return "running";
    case Phase::Terminated: return "terminated";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // still warn about a missing case.
  return "";
}

// The element count is the byte size divided by 4, rounded down: 12 bytes give 3 elements. A
// buffer without storage gives a null pointer and a count of 0, an empty span.
template <typename Value>
std::span<Value> int32View(const GuardedBuffer &buffer) {
  return {static_cast<Value *>(buffer.data()), buffer.size() / sizeof(std::int32_t)};
}

}  // namespace

// Members are built in declaration order and destroyed in reverse, and the order matters: access
// is made from table, caller keeps a reference to ignored, and blocks go before the library whose
// code they point into.
struct Model::State {
  // A module that fails to load does not throw here. The reason is kept in loadStatus and the
  // model can still take blocks; registerBlocks reports it.
  State(const std::string &path, Dispatch dispatch, const ModelOptions &modelOptions)
      : options(modelOptions),
        modelName(moduleNameOf(path)),
        access(standin::accessFor(table)),
        caller(dispatch, modelOptions.ignoreBlockErrors, ignored) {
    table.setModelOverride(options.dataTypeOverride);
    std::string reason;
    library = openModuleLibrary(path, reason);
    if (library == nullptr) {
      loadStatus = Status::modelError("cannot load module \"" + path + "\": " + reason);
      return;
    }
    entry = library->findMexFunction();
    if (entry == nullptr) {
      loadStatus = Status::modelError("module \"" + path + "\" exports no mexFunction");
      return;
    }
    caller.setEntry(entry);
  }

  // Throws std::out_of_range for an index past the last block, so a bad id is an exception and not
  // a Status.
  BlockHost &block(BlockId id) const { return *blocks.at(id.index); }

  // An error stops the model; the first one is the model's stop status.
  Status stop(Status status) {
    // Errors the caller was told to ignore arrive here as success and so do not stop the model. A
    // later error is still returned to whoever made the call, but stopStatus keeps the first.
    if (!status.ok() && !stopped) {
      stopped = true;
      stopStatus = status;
    }
    return status;
  }

  // Whether a call may go ahead: the stop status once the model has
  // stopped, the error of a call out of order when the model is not in a
  // phase that allows it, success otherwise.
  Status admit(const char *call, bool phaseAllows) const {
    // Checked before the phase, so a stopped model answers with its original error and not with a
    // complaint about call order.
    if (stopped) return stopStatus;
    if (!phaseAllows) {
      return Status::modelError(std::string(call) + ": not possible while the model is " + phaseText(phase));
    }
    return Status();
  }

  // Whether the host may still resolve ports one call at a time.
  bool resolving() const { return phase == Phase::Registered || phase == Phase::Propagated; }

  // The block is looked up first, so a bad id throws even when the model would refuse the call. A
  // block that left out an optional method gives success without being called.
  Status proposal(const char *call, BlockId id, Method method, const MethodArgs &args) {
    BlockHost &host = block(id);
    if (Status s = admit(call, resolving()); !s.ok()) return s;
    return stop(caller.call(host, method, args));
  }

  // Must run just before mdlInitializeSampleTimes, so that the arrays the context points at
  // already have the declared length.
  Status allocateSampleTimes(BlockHost &host) {
    const std::int32_t count = host.S.sizes[kSizeNumSampleTimes];
    Status status;
    std::size_t allocated = 0;
    if (count < 0 || count > kMaxSampleTimes) {
      // When block errors are ignored, fail returns success and the block goes on with no sample
      // times: a declared count of -1 leaves allocated at 0 and both pointers null.
      status = caller.fail(host, "mdlInitializeSampleTimes",
                           "the block declared " + std::to_string(count) + " sample times; the host takes 0 to " +
                               std::to_string(kMaxSampleTimes));
    } else {
      allocated = static_cast<std::size_t>(count);
    }
    host.sampleTimes.assign(allocated, 0.0);
    host.offsetTimes.assign(allocated, 0.0);
    // Taken after assign, which may move the vector's storage.
    host.S.sampleTimes = allocated > 0 ? host.sampleTimes.data() : nullptr;
    host.S.offsetTimes = allocated > 0 ? host.offsetTimes.data() : nullptr;
    host.S.numSampleTimesAllocated = static_cast<std::int32_t>(allocated);
    return status;
  }

  // Each pass covers every block before the next pass begins, so no block has its buffers made
  // until all have set their work widths. The phase stays as it was until startEveryBlock, so an
  // error in here leaves no block to terminate.
  Status startBlocks() {
    for (auto &host : blocks) {
      if (Status s = stop(checkPortsResolved(caller, *host)); !s.ok()) return s;
    }
    for (auto &host : blocks) {
      if (Status s = stop(allocateSampleTimes(*host)); !s.ok()) return s;
      if (Status s = stop(caller.call(*host, Method::InitializeSampleTimes)); !s.ok()) return s;
    }
    for (auto &host : blocks) {
      // The work-vector-count function exists during the work-width phase only.
      host->S.setNumDWorkFcn = hostSetNumDWork;
      Status s = stop(caller.call(*host, Method::SetWorkWidths));
      // Cleared before the status is looked at, so that a failed call does not leave the function
      // installed.
      host->S.setNumDWorkFcn = nullptr;
      if (!s.ok()) return s;
    }
    for (auto &host : blocks) {
      // The result holds a text when the allocation was refused and is empty on success.
      if (std::optional<std::string> refusal = host->allocateBuffers()) {
        if (Status s = stop(caller.fail(*host, "allocation", std::move(*refusal))); !s.ok()) return s;
      }
    }
    // What a restart goes back to: the model as it stands before its first mdlStart.
    setupWarnings = warnings.all().size();
    // A count is enough, because entries are only appended during a run: with 2 errors here and 5
    // after the run, a restart cuts the list back to 2.
    setupIgnored = ignored.size();
    startable = true;
    // Values given before registration were checked there.
    for (auto &host : blocks) host->parametersChanged = false;
    return startEveryBlock();
  }

  // The phase becomes Running before the first mdlStart, so that the destructor still terminates
  // the blocks when one of them fails to start.
  Status startEveryBlock() {
    phase = Phase::Running;
    for (auto &host : blocks) {
      // Started before the call: a block whose mdlStart fails is still terminated.
      host->started = true;
      if (Status s = stop(caller.call(*host, Method::Start)); !s.ok()) return s;
    }
    return Status();
  }

  // Sample times, work widths and buffers are kept from the first start; only the logs and the
  // buffer contents go back. Changed parameters are checked before any block's mdlStart runs.
  Status restartBlocks() {
    warnings.keepFirst(setupWarnings);
    // The min makes sure that resize can only shorten the list.
    ignored.resize(std::min(ignored.size(), setupIgnored));
    for (auto &host : blocks) host->clearBuffers();
    phase = Phase::Running;
    for (auto &host : blocks) {
      // mdlCheckParameters goes only to blocks whose values were set since the last check; the
      // flag is cleared before the call, so one change is checked once.
      if (!host->parametersChanged) continue;
      host->parametersChanged = false;
      if (Status s = stop(caller.call(*host, Method::CheckParameters)); !s.ok()) return s;
    }
    return startEveryBlock();
  }

  // The fraction length is the negated exponent: -15 gives 15, and 3 gives -3. An unknown id or a
  // type that is not fixed-point gives no value.
  std::optional<std::int32_t> fractionLengthOf(std::int32_t dataTypeId) const {
    const FixptProperties *record = table.properties(dataTypeId);
    if (record == nullptr || record->typeClass != standin::kTypeClassFixedPoint) return std::nullopt;
    // The smallest int32 has no positive counterpart, so negating it would overflow.
    if (record->fixedExponent == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    return -record->fixedExponent;
  }

  ModelOptions options;
  std::string modelName;
  // Closed last: nothing below may outlive the module's code and texts.
  std::unique_ptr<ModuleLibrary> library;
  // Stays null when the module did not load or exports no entry point.
  MexFunctionEntry entry = nullptr;
  Status loadStatus;
  standin::DataTypeTable table;
  DataTypeAccess access;
  WarningLog warnings;
  std::vector<Status> ignored;
  HostCaller caller;
  // Held by pointer so that a BlockHost, and the context inside it, keeps its address while the
  // vector grows.
  std::vector<std::unique_ptr<BlockHost>> blocks;
  Phase phase = Phase::Created;
  // Whether the model reached its first mdlStart, with the warnings and
  // ignored errors given up to then.
  bool startable = false;
  std::size_t setupWarnings = 0;
  std::size_t setupIgnored = 0;
  // Nothing sets this back to false, so a stopped model can be terminated but not restarted.
  bool stopped = false;
  Status stopStatus;
};

Model::Model(const std::string &modulePath, Dispatch dispatch, ModelOptions options)
    : state_(std::make_unique<State>(modulePath, dispatch, options)) {}

// Blocks are started only once the phase is Running, so in the earlier phases there is nothing to
// terminate. The status is dropped here; call terminate() to see it.
Model::~Model() {
  if (state_->phase == Phase::Running) terminate();
}

// The id is the block's position in the vector. Blocks are not removed, so an id stays valid for
// the model's life.
BlockId Model::addBlock(const BlockSpec &spec) {
  State &m = *state_;
  if (m.phase != Phase::Created) throw std::logic_error("addBlock: the model is already registered");
  const BlockId id{static_cast<std::uint32_t>(m.blocks.size())};
  // Set before the BlockHost is made, so the override is in the table by the time the block
  // exists.
  if (spec.dataTypeOverride.has_value()) m.table.setSubsystemOverride(spec.path, *spec.dataTypeOverride);
  m.blocks.push_back(std::make_unique<BlockHost>(id, spec, m.modelName, &m.access, m.warnings));
  return id;
}

// Picks up from the current phase: after a separate registerBlocks() it propagates and starts, and
// on a running model it does nothing and succeeds.
Status Model::initialize() {
  State &m = *state_;
  if (Status s = m.admit("initialize", m.phase != Phase::Terminated); !s.ok()) return s;
  if (m.phase == Phase::Created) {
    if (Status s = registerBlocks(); !s.ok()) return s;
  }
  if (m.phase == Phase::Registered) {
    if (Status s = propagate(); !s.ok()) return s;
  }
  if (m.phase == Phase::Propagated) return start();
  return Status();
}

Status Model::registerBlocks() {
  State &m = *state_;
  if (Status s = m.admit("registerBlocks", m.phase == Phase::Created); !s.ok()) return s;
  // The load failure kept by the constructor becomes the model's stop status here.
  if (!m.loadStatus.ok()) return m.stop(m.loadStatus);
  for (auto &host : m.blocks) {
    if (Status s = m.stop(m.caller.registerBlock(*host)); !s.ok()) return s;
  }
  m.phase = Phase::Registered;
  return Status();
}

Status Model::propagate() {
  State &m = *state_;
  if (Status s = m.admit("propagate", m.phase == Phase::Registered); !s.ok()) return s;
  for (auto &host : m.blocks) {
    if (Status s = m.stop(propagateBlock(m.caller, *host, m.table)); !s.ok()) return s;
  }
  m.phase = Phase::Propagated;
  return Status();
}

// Propagation may be skipped: a caller can resolve the ports through the propose calls after
// registering and start from there. startBlocks checks that the ports are resolved.
Status Model::start() {
  State &m = *state_;
  if (Status s = m.admit("start", m.resolving()); !s.ok()) return s;
  return m.startBlocks();
}

Status Model::step() {
  State &m = *state_;
  // admit's answer is made only for a step it refuses: this runs at every step.
  if (m.stopped || m.phase != Phase::Running) [[unlikely]] return m.admit("step", m.phase == Phase::Running);
  // One status object, made in place by the call (stop returns what it is given).
  Status s = m.caller.callOutputs(m.blocks);
  // Records the error as the stop status; the returned copy is not needed, since s already holds
  // it.
  if (!s.ok()) [[unlikely]] m.stop(s);
  return s;
}

Status Model::stepBlock(BlockId block) {
  State &m = *state_;
  const std::unique_ptr<BlockHost> &host = m.blocks.at(block.index);
  if (Status s = m.admit("stepBlock", m.phase == Phase::Running); !s.ok()) return s;
  // A span of one over the vector's own element, so a single block takes the same path as step()
  // and no ownership moves.
  return m.stop(m.caller.callOutputs({&host, 1}));
}

// Does not ask admit, because a stopped model must still terminate its started blocks. A second
// call succeeds without calling them again.
Status Model::terminate() {
  State &m = *state_;
  if (m.phase == Phase::Terminated) return Status();
  // Every started block is terminated, whatever stopped the model and
  // whatever another block's mdlTerminate says; the first error is reported.
  Status first;
  for (auto &host : m.blocks) {
    if (!host->started) continue;
    Status s = m.caller.call(*host, Method::Terminate);
    if (first.ok() && !s.ok()) first = s;
  }
  m.phase = Phase::Terminated;
  // Keeps an earlier stop status if there is one, so this can return success while stopStatus()
  // still holds the error that stopped the run.
  return m.stop(first);
}

// startable rules out a model terminated before its setup was complete, which has no full set of
// buffers to go back to.
Status Model::restart() {
  State &m = *state_;
  if (Status s = m.admit("restart", m.phase == Phase::Terminated && m.startable); !s.ok()) return s;
  return m.restartBlocks();
}

// Refused while the model runs or is between registration and termination. A wrong index or
// parameter type is returned without going through stop, so the model stays usable.
Status Model::setDialogParameterValue(BlockId block, std::int32_t index, double value) {
  State &m = *state_;
  BlockHost &host = m.block(block);
  if (Status s = m.admit("setDialogParameterValue", m.phase == Phase::Created || m.phase == Phase::Terminated);
      !s.ok()) {
    return s;
  }
  const bool inRange = index >= 0 && static_cast<std::size_t>(index) < host.params.size();
  DialogParam *param = inRange ? &host.params[static_cast<std::size_t>(index)] : nullptr;
  const bool realScalar = param != nullptr && *param != nullptr && mxIsDouble(param->get()) &&
                          !mxIsComplex(param->get()) && !mxIsSparse(param->get()) &&
                          mxGetNumberOfElements(param->get()) == 1;
  if (!realScalar) {
    return Status::modelError("setDialogParameterValue: dialog parameter " + std::to_string(index) + " of '" +
                              host.path + "' is not a real double scalar");
  }
  // The array is shared with another holder, so it is replaced rather than written, and the other
  // holder keeps its value. The raw pointer handed to the block must then follow the new array.
  if (param->use_count() > 1) {
    *param = makeDialogParam(value);
    host.paramPointers[static_cast<std::size_t>(index)] = param->get();
  } else {
    // With a single owner the value changes in place, and the block's pointer stays right.
    mxGetPr(param->get())[0] = value;
  }
  // Makes the next restart call mdlCheckParameters. For a value set before registration,
  // startBlocks clears it again.
  host.parametersChanged = true;
  return Status();
}

// dims is a local that outlives the call, which is as long as the block may use it. The value of 0
// is not read by the dimension methods; for a width method, dims supplies the width.
Status Model::proposeInputDimensions(BlockId block, std::int32_t port, const DimensionRecord &record) {
  const DimsInfo dims = dimsInfoOf(record);
  return state_->proposal("proposeInputDimensions", block, Method::SetInputPortDimensionInfo, {port, 0, &dims});
}

Status Model::proposeOutputDimensions(BlockId block, std::int32_t port, const DimensionRecord &record) {
  const DimsInfo dims = dimsInfoOf(record);
  return state_->proposal("proposeOutputDimensions", block, Method::SetOutputPortDimensionInfo, {port, 0, &dims});
}

// The frame method is optional, so a block without it accepts any proposal.
Status Model::proposeInputFrameData(BlockId block, std::int32_t port, std::int32_t frameData) {
  return state_->proposal("proposeInputFrameData", block, Method::SetInputPortFrameData, {port, frameData, nullptr});
}

// The data type methods are required: a block without one gives an error, which stops the model
// unless block errors are ignored.
Status Model::proposeInputDataType(BlockId block, std::int32_t port, std::int32_t dataTypeId) {
  return state_->proposal("proposeInputDataType", block, Method::SetInputPortDataType, {port, dataTypeId, nullptr});
}

Status Model::proposeOutputDataType(BlockId block, std::int32_t port, std::int32_t dataTypeId) {
  return state_->proposal("proposeOutputDataType", block, Method::SetOutputPortDataType, {port, dataTypeId, nullptr});
}

// The span looks straight into the host's buffer, so what is written here is what the block reads
// at the next step. A port out of range gives an empty span.
std::span<std::int32_t> Model::inputSignal(BlockId block, std::int32_t port) {
  const BlockHost &host = state_->block(block);
  if (port < 0 || static_cast<std::size_t>(port) >= host.inputBuffers.size()) return {};
  return int32View<std::int32_t>(host.inputBuffers[static_cast<std::size_t>(port)]);
}

std::span<const std::int32_t> Model::outputSignal(BlockId block, std::int32_t port) const {
  const BlockHost &host = state_->block(block);
  if (port < 0 || static_cast<std::size_t>(port) >= host.outputBuffers.size()) return {};
  return int32View<const std::int32_t>(host.outputBuffers[static_cast<std::size_t>(port)]);
}

// An unknown name and a work vector of no bytes both give an empty span.
std::span<const std::int32_t> Model::workVector(BlockId block, std::string_view name) const {
  const GuardedBuffer *buffer = state_->block(block).workBuffer(name);
  if (buffer == nullptr) return {};
  return int32View<const std::int32_t>(*buffer);
}

std::optional<std::int32_t> Model::outputFractionLength(BlockId block, std::int32_t port) const {
  return state_->fractionLengthOf(getOutputPortDataType(&state_->block(block).S, port));
}

std::optional<std::int32_t> Model::inputFractionLength(BlockId block, std::int32_t port) const {
  return state_->fractionLengthOf(getInputPortDataType(&state_->block(block).S, port));
}

// A reference to the live log, which a restart cuts back to its setup entries.
const std::vector<Warning> &Model::warnings() const { return state_->warnings.all(); }
const std::vector<Status> &Model::ignoredErrors() const { return state_->ignored; }
const Status &Model::stopStatus() const { return state_->stopStatus; }
Declaration Model::declaration(BlockId block) const { return describeBlock(state_->block(block)); }
const std::string &Model::blockPath(BlockId block) const { return state_->block(block).path; }
std::size_t Model::blockCount() const { return state_->blocks.size(); }
const std::string &Model::modelName() const { return state_->modelName; }
Dispatch Model::dispatch() const { return state_->caller.dispatch(); }
// Null when loading failed; otherwise usable only while the model lives, since the library closes
// with it.
MexFunctionEntry Model::mexFunction() const { return state_->entry; }
standin::DataTypeTable &Model::dataTypes() { return state_->table; }
SimStruct &Model::context(BlockId block) { return state_->block(block).S; }

}  // namespace korvalin::engine
