// A block context for the fixed-point tests: two inputs and one output over a
// stand-in data type table, and a recorder of the warnings the block shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/simstruct.h"
#include "standin/fixedpoint/type_table.h"
#include "standin/mx/mx_host.h"

namespace korvalin::testing {

// All ports dynamically typed and unconnected; simulation mode 0.
class TestBlock {
 public:
  explicit TestBlock(std::string blockPath = "pid_model/Controller",
                     std::size_t tableCapacity = standin::DataTypeTable::kDefaultCapacity);
  TestBlock(const TestBlock &) = delete;
  TestBlock &operator=(const TestBlock &) = delete;

  SimStruct *context() { return &S_; }
  standin::DataTypeTable &table() { return table_; }
  InputPortRecord &input(std::int32_t port) { return inputs_[port]; }
  OutputPortRecord &output() { return outputs_[0]; }

  void setSizesOnly() { simInfo_.simMode = 1; }
  void setBlockPath(std::string path);
  void setDataTypeAccess(const DataTypeAccess *access) { S_.dataTypeAccess = access; }
  void removeSizeOperation() { access_.getDataTypeSizeFcn = nullptr; }

 private:
  standin::DataTypeTable table_;
  DataTypeAccess access_;
  SimInfo simInfo_{};
  InputPortRecord inputs_[2]{};
  OutputPortRecord outputs_[1]{};
  std::string blockPath_;
  SimStruct S_{};
};

// Collects every text sent to mexWarnMsgTxt while it lives.
class WarningRecorder {
 public:
  WarningRecorder();
  ~WarningRecorder();
  WarningRecorder(const WarningRecorder &) = delete;
  WarningRecorder &operator=(const WarningRecorder &) = delete;

  const std::vector<std::string> &texts() const { return texts_; }
  // The pointers as handed over, for tests of whose storage a text is in.
  const std::vector<const char *> &pointers() const { return pointers_; }

 private:
  static void record(void *context, const char *text);
  std::vector<std::string> texts_;
  std::vector<const char *> pointers_;
  standin::WarningChannel previous_;
};

}  // namespace korvalin::testing
