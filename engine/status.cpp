// Building and reading the outcome of a model call.
#include "engine/status.h"

#include <utility>

namespace korvalin::engine {

Status::Status(ErrorReport report) : report_(std::make_shared<const ErrorReport>(std::move(report))) {}

Status Status::blockError(BlockId block, std::string blockPath, std::string method, std::string text) {
  ErrorReport report;
  report.block = block;
  report.message = "error in '" + blockPath + "' (" + method + "): " + text;
  report.blockPath = std::move(blockPath);
  report.method = std::move(method);
  report.text = std::move(text);
  return Status(std::move(report));
}

Status Status::modelError(std::string text) {
  ErrorReport report;
  report.message = text;
  report.text = std::move(text);
  return Status(std::move(report));
}

const std::string &Status::message() const {
  static const std::string kNoMessage;
  return report_ != nullptr ? report_->message : kNoMessage;
}

}  // namespace korvalin::engine
