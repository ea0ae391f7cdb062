// The fixed-point tests' block context and warning recorder.
#include "tests/fixpt/test_block.h"

#include <utility>

namespace korvalin::testing {

TestBlock::TestBlock(std::string blockPath, std::size_t tableCapacity)
    : table_(tableCapacity), access_(standin::accessFor(table_)), blockPath_(std::move(blockPath)) {
  for (InputPortRecord &port : inputs_) {
    port.width = -1;
    port.dataTypeId = kDataTypeDynamic;
  }
  outputs_[0].width = -1;
  outputs_[0].dataTypeId = kDataTypeDynamic;
  S_.sizes[kSizeNumInputPorts] = 2;
  S_.sizes[kSizeNumOutputPorts] = 1;
  S_.inputPorts = inputs_;
  S_.outputPorts = outputs_;
  S_.simInfo = &simInfo_;
  S_.blockPath = blockPath_.c_str();
  S_.modelName = "korvalin";
  S_.dataTypeAccess = &access_;
}

void TestBlock::setBlockPath(std::string path) {
  blockPath_ = std::move(path);
  S_.blockPath = blockPath_.c_str();
}

WarningRecorder::WarningRecorder() : previous_(standin::setWarningChannel({record, this})) {}

WarningRecorder::~WarningRecorder() { standin::setWarningChannel(previous_); }

void WarningRecorder::record(void *context, const char *text) {
  auto *self = static_cast<WarningRecorder *>(context);
  self->texts_.emplace_back(text);
  self->pointers_.push_back(text);
}

}  // namespace korvalin::testing
