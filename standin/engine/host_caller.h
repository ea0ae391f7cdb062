// The host's side of every block call: the call through the chosen dispatch
// inside the protected boundary, then what the host does after each call:
// read (and clear) the error status, check the guards, and stop the model or,
// when told to go on, note the error and go on.
#pragma once

#include <string>
#include <vector>

#include "standin/engine/block_host.h"
#include "standin/engine/call_boundary.h"
#include "standin/engine/dispatch.h"
#include "standin/engine/status.h"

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
  // mdlOutputs, as call(host, Method::Outputs) but with the fewest host
  // instructions on the way when nothing goes wrong: it runs at every step.
  Status callOutputs(BlockHost &host);
  // A finding of the host about the block, under the name of the phase;
  // subject to ignoreBlockErrors.
  Status fail(BlockHost &host, const std::string &method, std::string text);

 private:
  // The error status, the guards and the outcome after a call, in that order.
  Status afterCall(BlockHost &host, const char *method, const CallOutcome &outcome);

  Dispatch dispatch_;
  bool ignoreBlockErrors_;
  std::vector<Status> &ignored_;
  MexFunctionEntry entry_ = nullptr;
  CallArrays arrays_;
};

}  // namespace korvalin::engine
