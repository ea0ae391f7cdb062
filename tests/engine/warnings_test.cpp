// Warnings the block shows through mexWarnMsgTxt while the engine calls it:
// the Data Type Override warning, collected once per block, and the host's
// own warning channel left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin/mx/mx_host.h"
#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

std::string overrideWarning(const std::string &path) {
  return "Blocks in the Oberlane do not support mixed floating-point and fixed-point data types. Therefore, the "
         "Data Type Override setting of the Fixed-Point Settings interface has been ignored for block '" +
         path +
         "'. In order for this block to obey the Data Type Override setting, place a Data Type Conversion block "
         "before the input to the first block in the subsystem. Set the output data type of the Data Type "
         "Conversion block to the input data type of the subsystem.";
}

class Warnings : public ::testing::TestWithParam<Dispatch> {};

// Input 1 and the output both receive a type the override would change:
// two warnings of one text, kept once.
TEST_P(Warnings, TheOverrideWarningIsKeptOncePerBlock) {
  ModelOptions options;
  options.dataTypeOverride = DataTypeOverride::TrueDoubles;
  Model model(modulePath(), GetParam(), options);
  const BlockId block = model.addBlock(exampleQ24Spec());
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  ASSERT_EQ(model.warnings().size(), 1u);
  EXPECT_EQ(model.warnings()[0].block, block);
  EXPECT_EQ(model.warnings()[0].text, overrideWarning("model/PID"));
  // The block keeps the type as asked for and runs at its fraction length.
  EXPECT_EQ(model.outputFractionLength(block), 24);
  model.inputSignal(block, 0)[0] = 16777216;
  model.inputSignal(block, 1)[0] = 4194304;
  ASSERT_TRUE(model.step().ok()) << model.stopStatus().message();
  EXPECT_EQ(model.outputSignal(block)[0], 6291456);
}

TEST_P(Warnings, EachBlockWarnsUnderItsOwnPath) {
  ModelOptions options;
  options.dataTypeOverride = DataTypeOverride::TrueSingles;
  Model model(modulePath(), GetParam(), options);
  BlockSpec first = exampleQ24Spec();
  first.path = "model/first";
  BlockSpec second = exampleQ24Spec();
  second.path = "model/second\nline";
  model.addBlock(first);
  model.addBlock(second);
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  ASSERT_EQ(model.warnings().size(), 2u);
  EXPECT_EQ(model.warnings()[0].block, BlockId{0});
  EXPECT_EQ(model.warnings()[0].text, overrideWarning("model/first"));
  EXPECT_EQ(model.warnings()[1].block, BlockId{1});
  EXPECT_EQ(model.warnings()[1].text, overrideWarning("model/second line")) << "a newline shows as a space";
}

TEST_P(Warnings, ABlocksOwnSettingCoversThatBlockAlone) {
  struct Case {
    DataTypeOverride model;
    std::optional<DataTypeOverride> block;
    bool warns;
  };
  const Case cases[] = {
      {DataTypeOverride::UseLocal, DataTypeOverride::TrueDoubles, true},
      {DataTypeOverride::TrueDoubles, DataTypeOverride::ForceOff, false},
      {DataTypeOverride::ForceOff, std::nullopt, false},
      {DataTypeOverride::UseLocal, std::nullopt, false},
  };
  for (const Case &c : cases) {
    ModelOptions options;
    options.dataTypeOverride = c.model;
    Model model(modulePath(), GetParam(), options);
    BlockSpec own = exampleQ24Spec();
    own.path = "model/own";
    own.dataTypeOverride = c.block;
    BlockSpec other = exampleQ24Spec();
    other.path = "model/other";
    model.addBlock(own);
    model.addBlock(other);
    ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    const bool ownWarned = !model.warnings().empty() && model.warnings()[0].block == BlockId{0};
    EXPECT_EQ(ownWarned, c.warns) << static_cast<int>(c.model) << " / " << c.block.has_value();
    const bool otherWarned = c.model == DataTypeOverride::TrueDoubles;
    EXPECT_EQ(model.warnings().size(), static_cast<std::size_t>(c.warns) + static_cast<std::size_t>(otherWarned));
  }
}

void collectInto(void *context, const char *text) { static_cast<std::vector<std::string> *>(context)->push_back(text); }

TEST_P(Warnings, TheHostsOwnChannelIsPutBackAfterEveryCall) {
  std::vector<std::string> seenOutside;
  const standin::WarningChannel mine{collectInto, &seenOutside};
  const standin::WarningChannel before = standin::setWarningChannel(mine);

  ModelOptions options;
  options.dataTypeOverride = DataTypeOverride::TrueDoubles;
  {
    Model model(modulePath(), GetParam(), options);
    model.addBlock(exampleQ24Spec());
    ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    EXPECT_EQ(model.warnings().size(), 1u);
  }
  EXPECT_TRUE(seenOutside.empty()) << "the block's warnings went to the model";
  const standin::WarningChannel current = standin::setWarningChannel(before);
  EXPECT_EQ(current.handler, mine.handler);
  EXPECT_EQ(current.context, mine.context);
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, Warnings, ::testing::Values(Dispatch::Direct, Dispatch::Flags),
                         DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
