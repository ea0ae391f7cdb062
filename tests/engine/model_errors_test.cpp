// Models the block or the host refuses: each stops with a message that names
// the block path and the method, then the text; a renamed module fails the
// name check; a module that cannot be loaded, and calls out of order, are
// errors of the model; a host told to go on notes each error and goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Drives models into refusals and checks the Status that comes back: its text, the block it names,
// and what the model still allows afterwards. Most tests start from exampleQ24Spec and spoil one
// thing, so that the refusal has a single cause. Three outcomes are kept apart: a block's error
// stops the model, a call out of order returns an error but leaves stopStatus ok, and with
// ignoreBlockErrors set the errors gather in ignoredErrors while the run goes on. A RefusedPlan
// edits the spec in place through change and gives the whole expected message.
struct RefusedPlan {
  const char *why;
  std::function<void(BlockSpec &)> change;
  const char *message;
};

// Built with braces instead of the vector or ofSizes helpers, so that the last member can be left
// empty while the first two are not.
DimensionRecord recordWithoutSizes() { return DimensionRecord{4, 2, {}}; }

// Messages are compared in full, so a change of wording in the block or the host must be made here
// too. The name in parentheses tells which method refused; "propagation" marks the host's own
// check that no port is left dynamically sized.
const RefusedPlan kRefusedPlans[] = {
    {"fraction length 30 is beyond the input's range", [](BlockSpec &s) { s.ports.fractionLength = 30; },
     "error in 'model/PID' (mdlSetInputPortDataType): The input fraction length has to be between 1 and 29 "
     "(inclusive)"},
    {"the built-in int32 has fraction length 0", [](BlockSpec &s) { s.ports.dataTypeId = kDataTypeInt32; },
     "error in 'model/PID' (mdlSetInputPortDataType): The input fraction length has to be between 1 and 29 "
     "(inclusive)"},
    {"double is not fixed-point", [](BlockSpec &s) { s.ports.dataTypeId = kDataTypeDouble; },
     "error in 'model/PID' (mdlSetInputPortDataType): Input must be signed 32-bit fixed-point (with zero bias "
     "and power-of-two slope)."},
    {"three dimensions", [](BlockSpec &s) { s.ports.inputDims = DimensionRecord::ofSizes({2, 2, 2}); },
     "error in 'model/PID' (mdlSetInputPortDimensionInfo): Input must be 1-D or 2-D."},
    {"no dimensions at all", [](BlockSpec &s) { s.ports.inputDims = DimensionRecord::ofSizes({}); },
     "error in 'model/PID' (mdlSetInputPortDimensionInfo): Input must be 1-D or 2-D."},
    {"a record the host's setter refuses leaves the ports unsized",
     [](BlockSpec &s) { s.ports.inputDims = recordWithoutSizes(); },
     "error in 'model/PID' (propagation): input port 0 is still dynamically sized after propagation"},
    {"five dialog parameters", [](BlockSpec &s) { s.dialogParams.pop_back(); },
     "error in 'model/PID' (mdlInitializeSizes): the block expects 6 dialog parameters, but 5 were given"},
    {"a path with a newline is reported as it is",
     [](BlockSpec &s) {
       s.path = "model/PID\nController";
       // The path only shows up in an error, so this row needs a refusal as well: 0 lies just
       // below the accepted range, as 30 in the first row lies just above it.
       s.ports.fractionLength = 0;
     },
     "error in 'model/PID\nController' (mdlSetInputPortDataType): The input fraction length has to be between "
     "1 and 29 (inclusive)"},
};

class RefusedModel : public ::testing::TestWithParam<Dispatch> {};

TEST_P(RefusedModel, StopsWithTheBlockPathTheMethodAndTheText) {
  for (const RefusedPlan &plan : kRefusedPlans) {
    // Each plan gets a fresh spec and a fresh model, because change alters the spec and a stopped
    // model cannot be used again.
    BlockSpec spec = exampleQ24Spec();
    plan.change(spec);
    Model model(modulePath(), GetParam());
    model.addBlock(spec);
    const Status status = model.initialize();
    EXPECT_EQ(status.message(), plan.message) << plan.why;
    // A fatal assertion, since the next check dereferences the error.
    ASSERT_NE(status.error(), nullptr) << plan.why;
    EXPECT_EQ(status.error()->block, BlockId{0}) << plan.why;
    // A stopped model stays stopped and calls nothing.
    EXPECT_EQ(model.step().message(), plan.message) << plan.why;
    // A second initialize repeats the first error instead of reporting a call out of order, so the
    // original cause is not lost.
    EXPECT_EQ(model.initialize().message(), plan.message) << plan.why;
  }
}

// The block's own refusals of models its step cannot serve come when the
// widths are known, before the work vectors exist.
TEST_P(RefusedModel, TheBlockRefusesUnequalWidthsAndEmptyParameters) {
  BlockSpec unequal = exampleQ24Spec();
  unequal.ports.inputDims = DimensionRecord::vector(4);
  // Gives the second input a width of its own, 3 against the first input's 4.
  unequal.ports.input1Dims = DimensionRecord::vector(3);
  BlockSpec empty = exampleQ24Spec();
  // The first parameter becomes a 0 by 0 matrix but the count stays at six, so the count check in
  // mdlInitializeSizes passes and the refusal comes later, in mdlSetWorkWidths.
  empty.dialogParams[0] = adoptDialogParam(mxCreateDoubleMatrix(0, 0, mxREAL));
  for (const auto &[spec, text] : {std::pair{unequal, "must have the same width"}, std::pair{empty, "Kp"}}) {
    Model model(modulePath(), GetParam());
    model.addBlock(spec);
    const Status status = model.initialize();
    EXPECT_THAT(status.message(), StartsWith("error in 'model/PID' (mdlSetWorkWidths): "));
    EXPECT_THAT(status.message(), HasSubstr(text));
    // Asking for a work vector that was never made gives an empty span, not an exception.
    EXPECT_TRUE(model.workVector(BlockId{0}, "UI_REG3").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, RefusedModel,
                         ::testing::Values(Dispatch::Direct, Dispatch::Flags), DispatchName());

// A copy of the module file in a directory of the test's own, removed afterwards.
class ModuleCopy {
 public:
  // The caller picks the file name because the module's name check depends on it; the copy's
  // contents are those of the built module.
  explicit ModuleCopy(const std::string &fileName) {
    static int counter = 0;
    // Unique among concurrent test processes and within this one.
    directory_ = std::filesystem::temp_directory_path() /
                 ("korvalin-engine-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(directory_);
    path_ = directory_ / fileName;
    std::filesystem::copy_file(modulePath(), path_);
  }
  ~ModuleCopy() {
    // With an error_code, a failed removal is ignored and does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  // Two objects holding one directory would each remove it, the first while the other still needs
  // the file.
  ModuleCopy(const ModuleCopy &) = delete;
  ModuleCopy &operator=(const ModuleCopy &) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path directory_;
  std::filesystem::path path_;
};

// The name is the file's name without its extension. The name in the source stays korvalin
// whatever the file is called.
std::string nameMismatchText(const std::string &name) {
  return "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME korvalin\", whereas name of "
         "the S-function MEX file is \"" +
         name + "\". The source needs to be updated";
}

TEST(RenamedModule, FailsTheNameCheckWithTheGatewaysMessage) {
  const std::string extension = std::filesystem::path(modulePath()).extension().string();
  // Besides an unrelated name, these are one letter too long, one letter too short and different
  // only in case, so a comparison by prefix or without regard to case would fail here.
  for (const char *name : {"pid", "korvalinx", "korvali", "Korvalin"}) {
    // Declared before the models, so it is destroyed after them and the file outlasts their use of
    // it.
    const ModuleCopy copy(name + extension);
    for (Dispatch dispatch : {Dispatch::Direct, Dispatch::Flags}) {
      Model model(copy.path(), dispatch);
      model.addBlock(exampleQ24Spec());
      const Status status = model.initialize();
      ASSERT_NE(status.error(), nullptr) << name;
      // The error's text is the bare message; message() puts the block path and the method in
      // front.
      EXPECT_EQ(status.error()->text, nameMismatchText(name));
      EXPECT_EQ(status.message(), "error in 'model/PID' (mdlInitializeSizes): " + nameMismatchText(name));
      EXPECT_EQ(model.context(BlockId{0}).methods.mdlOutputs, nullptr) << "nothing is installed";
    }
  }
}

// Shows that the refusals above come from the file name, not from the module being a copy or lying
// elsewhere.
TEST(RenamedModule, TheRightNameInAnotherDirectoryIsAccepted) {
  const ModuleCopy copy("korvalin" + std::filesystem::path(modulePath()).extension().string());
  Model model(copy.path(), Dispatch::Direct);
  model.addBlock(exampleQ24Spec());
  EXPECT_TRUE(model.initialize().ok()) << model.stopStatus().message();
}

TEST(ModuleLoading, AFileThatIsNotThereIsAnErrorOfTheModel) {
  Model model("/nonexistent/korvalin.mexa64", Dispatch::Direct);
  model.addBlock(exampleQ24Spec());
  const Status status = model.initialize();
  // Only the start is compared, as the rest is the reason for the failure, which can differ
  // between systems.
  EXPECT_THAT(status.message(), StartsWith("cannot load module \"/nonexistent/korvalin.mexa64\": "));
  ASSERT_NE(status.error(), nullptr);
  // No block is to blame when the module itself fails to load, so the error names none.
  EXPECT_FALSE(status.error()->block.has_value());
  EXPECT_EQ(model.mexFunction(), nullptr);
}

TEST(ModuleLoading, AFileThatIsNotALibraryIsAnErrorOfTheModel) {
  // Only the temporary directory matters here: the junk file is written beside the copy and
  // removed along with it.
  const ModuleCopy directory("korvalin.mexa64");
  const std::string junk = (std::filesystem::path(directory.path()).parent_path() / "junk.mexa64").string();
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // model tries to load it.
  std::ofstream(junk) << "not a library\n";
  Model model(junk, Dispatch::Flags);
  EXPECT_THAT(model.initialize().message(), StartsWith("cannot load module \"" + junk + "\": "));
}

TEST(CallOrder, PhasesOutOfOrderAreErrorsOfTheModelAndStopNothing) {
  Model model(modulePath(), Dispatch::Direct);
  const BlockId block = model.addBlock(exampleQ24Spec());
  // These early calls must leave the model usable: registerBlocks succeeds right after them.
  EXPECT_EQ(model.step().message(), "step: not possible while the model is not yet registered");
  EXPECT_EQ(model.propagate().message(), "propagate: not possible while the model is not yet registered");
  ASSERT_TRUE(model.registerBlocks().ok()) << model.stopStatus().message();
  // addBlock returns a BlockId and so has no Status to report through; it throws instead.
  EXPECT_THROW(model.addBlock(exampleQ24Spec()), std::logic_error);
  EXPECT_EQ(model.registerBlocks().message(), "registerBlocks: not possible while the model is registered but "
                                              "not propagated");
  // initialize carries on from a model that is already registered, although a second
  // registerBlocks was just refused.
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  EXPECT_EQ(model.proposeInputDataType(block, 0, kDataTypeDouble).message(),
            "proposeInputDataType: not possible while the model is running");
  EXPECT_TRUE(model.step().ok());
  EXPECT_TRUE(model.terminate().ok());
  EXPECT_TRUE(model.terminate().ok()) << "terminating twice does nothing";
  EXPECT_EQ(model.step().message(), "step: not possible while the model is terminated");
  // None of the refused calls above was recorded as the reason for a stop.
  EXPECT_TRUE(model.stopStatus().ok());
  // One block was added, so id 7 is out of range.
  EXPECT_THROW(model.inputSignal(BlockId{7}, 0), std::out_of_range);
}

TEST(IgnoringErrors, TheHostNotesEachErrorAndRunsWhatItCan) {
  ModelOptions options;
  options.ignoreBlockErrors = true;
  BlockSpec spec = exampleQ24Spec();
  spec.ports.fractionLength = 30;
  Model model(modulePath(), Dispatch::Direct, options);
  const BlockId block = model.addBlock(spec);
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  // A fatal assertion, because the next check reads the first element.
  ASSERT_FALSE(model.ignoredErrors().empty());
  EXPECT_EQ(model.ignoredErrors()[0].message(),
            "error in 'model/PID' (mdlSetInputPortDataType): The input fraction length has to be between 1 and 29 "
            "(inclusive)");
  // The refused type stays on the inputs; the output accepts it.
  EXPECT_EQ(model.outputFractionLength(block), 30);
  // At fraction length 30 this is 2^29 / 2^30, or 0.5.
  model.inputSignal(block, 0)[0] = 1 << 29;
  EXPECT_TRUE(model.step().ok()) << model.stopStatus().message();
  EXPECT_TRUE(model.stopStatus().ok());
}

TEST(IgnoringErrors, ABlockWithoutPortsStillRunsWithoutHarm) {
  ModelOptions options;
  options.ignoreBlockErrors = true;
  BlockSpec spec = exampleQ24Spec();
  // With five parameters left, the block reports the wrong count and no input ports get declared.
  // Later phases and steps must cope with a block that has no signals, in both modes.
  spec.dialogParams.pop_back();
  for (Dispatch dispatch : {Dispatch::Direct, Dispatch::Flags}) {
    Model model(modulePath(), dispatch, options);
    const BlockId block = model.addBlock(spec);
    ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    EXPECT_EQ(model.ignoredErrors()[0].message(),
              "error in 'model/PID' (mdlInitializeSizes): the block expects 6 dialog parameters, but 5 were given");
    EXPECT_TRUE(model.declaration(block).inputs.empty());
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(model.step().ok()) << model.stopStatus().message();
    EXPECT_TRUE(model.outputSignal(block).empty());
  }
}

}  // namespace
}  // namespace korvalin::engine::testing
