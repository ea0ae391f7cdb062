// Calling a block method as the host does, and what the host does after it.
#include "engine/host_caller.h"

#include <utility>

#include "engine/call_boundary.h"

namespace korvalin::engine {

HostCaller::HostCaller(Dispatch dispatch, bool ignoreBlockErrors, std::vector<Status> &ignored)
    : dispatch_(dispatch), ignoreBlockErrors_(ignoreBlockErrors), ignored_(ignored), arrays_(dispatch) {}

Status HostCaller::fail(BlockHost &host, const std::string &method, std::string text) {
  Status error = Status::blockError(host.id, host.path, method, std::move(text));
  if (!ignoreBlockErrors_) return error;
  ignored_.push_back(std::move(error));
  return Status();
}

Status HostCaller::call(BlockHost &host, Method method, const MethodArgs &args) {
  SimStruct &S = host.S;
  const char *name = methodName(S, method);
  if (!slotFilled(S, method)) {
    if (methodOptional(method)) return Status();
    return fail(host, name, std::string("the block installed no ") + name + " method");
  }
  if (entry_ == nullptr) return fail(host, name, "the module is not loaded");

  const CallOutcome outcome = callInsideBoundary(host.warningSink, callKind(), [&] {
    if (dispatch_ == Dispatch::Direct) {
      dispatchDirect(S, method, args);
    } else {
      dispatchFlag(entry_, arrays_, S, method, args);
    }
  });
  return afterCall(host, name, outcome);
}

Status HostCaller::callOutputs(std::span<const std::unique_ptr<BlockHost>> blocks) {
  if (blocks.empty()) return Status();
  // One channel for the run; the sink it points at is each block's in turn.
  WarningSink sink = blocks.front()->warningSink;
  const WarningChannelGuard channel(sink);
  const bool direct = dispatch_ == Dispatch::Direct && entry_ != nullptr;
  for (const std::unique_ptr<BlockHost> &block : blocks) {
    BlockHost &host = *block;
    sink = host.warningSink;
    SimStruct &S = host.S;
    const MdlOutputsMethod outputs = S.methods.mdlOutputs;
    if (!direct || outputs == nullptr) [[unlikely]] {
      if (Status s = outputsByFlag(host); !s.ok()) return s;
      continue;
    }
    // The direct call inline, and the outcome made only when something went
    // wrong: this is the per-step path of a model in direct dispatch. A
    // block error the host ignores lets the next block run.
    try {
      // Task 0: the block's one sample time.
      outputs(&S, 0);
    } catch (const RaisedError &error) {
      const CallOutcome raised{true, raisedText(error)};
      if (Status s = afterCall(host, methodName(S, Method::Outputs), raised); !s.ok()) return s;
      continue;
    }
    if (getErrorStatus(&S) != nullptr || !host.guardsIntact()) [[unlikely]] {
      if (Status s = afterCall(host, methodName(S, Method::Outputs), CallOutcome{}); !s.ok()) return s;
    }
  }
  return Status();
}

Status HostCaller::outputsByFlag(BlockHost &host) {
  SimStruct &S = host.S;
  if (dispatch_ == Dispatch::Direct || S.methods.mdlOutputs == nullptr || entry_ == nullptr) {
    return call(host, Method::Outputs);
  }
  const CallOutcome outcome = callCatchingRaise(CallKind::MexCall, [&] {
    dispatchFlag(entry_, arrays_, S, Method::Outputs, MethodArgs{});
  });
  if (!outcome.raised && getErrorStatus(&S) == nullptr && host.guardsIntact()) return Status();
  return afterCall(host, methodName(S, Method::Outputs), outcome);
}

Status HostCaller::afterCall(BlockHost &host, const char *method, const CallOutcome &outcome) {
  // The host reads the error status after every call and clears it, so that
  // the next call starts without one. The text stays valid until the block
  // is called again.
  const char *errorStatus = getErrorStatus(&host.S);
  rootOf(&host.S)->errorStatus = nullptr;

  // An overrun stops the model whatever the host was told: the buffers are
  // no longer what the host handed out.
  if (!host.guardsIntact()) {
    std::optional<std::string> overrun = host.findOverrun();
    host.restoreGuards();
    return Status::blockError(host.id, host.path, method, overrun.value_or("wrote outside a host array"));
  }
  // A raised error ends the call; it is what the host reports even when the
  // block had set an error status before raising.
  if (outcome.raised) return fail(host, method, outcome.raisedText);
  if (errorStatus != nullptr) return fail(host, method, errorStatus);
  return Status();
}

}  // namespace korvalin::engine
