// The host's side of every block call: the call through the chosen dispatch
// inside the protected boundary, then what the host does after each call:
// read (and clear) the error status, check the guards, and stop the model or,
// when told to go on, note the error and go on.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/block_host.h"
#include "engine/call_boundary.h"
#include "engine/dispatch.h"
#include "engine/status.h"

namespace korvalin::engine {

class HostCaller {
 public:
  // ignoreBlockErrors: the host notes block errors in ignored and goes on;
  // an overrun still stops the model.
  HostCaller(Dispatch dispatch, bool ignoreBlockErrors, std::vector<Status> &ignored);

  // The module's entry point; calls are refused until it is set.
  void setEntry(MexFunctionEntry entry) { entry_ = entry; }
  Dispatch dispatch() const { return dispatch_; }

  // The registration call: FLAG 0 with the registration marker of the
  // block's context. Keeps the returned sizes vector in the block and checks
  // that the block expects as many dialog parameters as it was given.
  Status registerBlock(BlockHost &host);
  // One block method. A method the block left out is skipped when the host
  // can go on without it, and an error otherwise.
  Status call(BlockHost &host, Method method, const MethodArgs &args = {});
  // mdlOutputs of each block in turn, stopping at the first error: as
  // call(host, Method::Outputs) for each, but with the fewest host
  // instructions on the way when nothing goes wrong, since it runs at every
  // step. The warning channel is installed once for all of them and names
  // the block being called, so every warning is still its block's own.
  Status callOutputs(std::span<const std::unique_ptr<BlockHost>> blocks);
  // A finding of the host about the block, under the name of the phase;
  // subject to ignoreBlockErrors.
  Status fail(BlockHost &host, const std::string &method, std::string text);

 private:
  // The error status, the guards and the outcome after a call, in that order.
  Status afterCall(BlockHost &host, const char *method, const CallOutcome &outcome);
  // One block's mdlOutputs while callOutputs' warning channel is installed,
  // for what the direct path inside callOutputs does not take: flag calls,
  // a block without the method, a module not loaded.
  Status outputsByFlag(BlockHost &host);
  // A call through mexFunction is a MEX call; one through a slot is not.
  CallKind callKind() const {
    return dispatch_ == Dispatch::Flags ? CallKind::MexCall : CallKind::MethodCall;
  }

  Dispatch dispatch_;
  bool ignoreBlockErrors_;
  std::vector<Status> &ignored_;
  MexFunctionEntry entry_ = nullptr;
  CallArrays arrays_;
};

}  // namespace korvalin::engine
