// The Data Type Override warning from many block instances of one model at
// once, with block paths at and around the length at which the warning just
// fits its 1023-character buffer, newlines at the start, the end and inside:
// each block's warning names its own path (newlines shown as spaces), or is
// the text without a path once the path would not fit, and a block whose
// own setting keeps its types warns not at all.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "fixtures/expected_texts.h"

namespace korvalin::engine::testing {
namespace {

namespace text = korvalin::testing;

constexpr std::uint32_t kBlocks = 2000;
// The longest path whose warning fits: 1023 characters without the path's.
const std::size_t kFittingPath =
    1023 - (std::strlen(text::kOverrideWarningBeforePath) + std::strlen(text::kOverrideWarningAfterPath));

struct Planned {
  std::string path;
  bool keepsOwnTypes;  // its own setting, force-off, overrides the model's
};

// Lengths from two below to two above the fitting one; every path unique
// by its number, no path a subsystem of another.
Planned plan(std::uint32_t n) {
  const std::size_t length = kFittingPath - 2 + n % 5;
  std::string path = "load/" + std::to_string(n) + "/";
  path.resize(length, 'p');
  switch (n % 4) {
    case 1: path.front() = '\n'; break;
    case 2: path.back() = '\n'; break;
    case 3: path[path.size() / 2] = '\n'; break;
    default: break;
  }
  return Planned{path, n % 7 == 3};
}

std::string expectedWarning(const std::string &path) {
  if (std::strlen(text::kOverrideWarningBeforePath) + path.size() + std::strlen(text::kOverrideWarningAfterPath) >
      1023) {
    return text::kOverrideWarningWithoutPath;
  }
  std::string shown = path;
  for (char &c : shown) {
    if (c == '\n') c = ' ';
  }
  return text::kOverrideWarningBeforePath + shown + text::kOverrideWarningAfterPath;
}

struct Setting {
  Dispatch dispatch;
  DataTypeOverride model;
};

struct SettingName {
  std::string operator()(const ::testing::TestParamInfo<Setting> &param) const {
    return std::string(dispatchName(param.param.dispatch)) +
           (param.param.model == DataTypeOverride::TrueDoubles ? "TrueDoubles" : "TrueSingles");
  }
};

class ManyWarnings : public ::testing::TestWithParam<Setting> {};

TEST_P(ManyWarnings, EachBlockWarnsOnceWithItsOwnText) {
  ModelOptions options;
  options.dataTypeOverride = GetParam().model;
  Model model(modulePath(), GetParam().dispatch, options);
  std::vector<Planned> planned;
  for (std::uint32_t n = 0; n < kBlocks; ++n) {
    planned.push_back(plan(n));
    BlockSpec spec = exampleQ24Spec();
    spec.path = planned.back().path;
    spec.ports.fractionLength = 1 + static_cast<std::int32_t>(n % 29);
    if (planned.back().keepsOwnTypes) spec.dataTypeOverride = DataTypeOverride::ForceOff;
    model.addBlock(spec);
  }
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();

  std::map<std::uint32_t, std::vector<std::string>> byBlock;
  for (const Warning &warning : model.warnings()) byBlock[warning.block.index].push_back(warning.text);
  std::size_t composed = 0;
  std::size_t withoutPath = 0;
  for (std::uint32_t n = 0; n < kBlocks; ++n) {
    const Planned &p = planned[n];
    const auto found = byBlock.find(n);
    if (p.keepsOwnTypes) {
      EXPECT_EQ(found, byBlock.end()) << "block " << n << " keeps its own types and warns all the same";
      continue;
    }
    ASSERT_NE(found, byBlock.end()) << "block " << n << " (path of " << p.path.size() << " characters) gave no warning";
    ASSERT_EQ(found->second.size(), 1u) << "block " << n << ": the same warning from two ports is kept once";
    const std::string expected = expectedWarning(p.path);
    EXPECT_EQ(found->second[0], expected) << "block " << n << ", path of " << p.path.size() << " characters";
    EXPECT_LE(found->second[0].size(), 1023u);
    (expected == text::kOverrideWarningWithoutPath ? withoutPath : composed) += 1;
  }
  // Both sides of the limit were reached, many times each.
  EXPECT_GT(composed, kBlocks / 4);
  EXPECT_GT(withoutPath, kBlocks / 4);

  // The blocks keep the types as asked for and run at their fraction lengths.
  for (std::uint32_t n = 0; n < kBlocks; ++n) {
    EXPECT_EQ(model.outputFractionLength(BlockId{n}), 1 + static_cast<std::int32_t>(n % 29)) << "block " << n;
  }
  EXPECT_TRUE(model.step().ok()) << model.stopStatus().message();
}

INSTANTIATE_TEST_SUITE_P(
    BothDispatchModes, ManyWarnings,
    ::testing::Values(Setting{Dispatch::Direct, DataTypeOverride::TrueDoubles},
                      Setting{Dispatch::Flags, DataTypeOverride::TrueSingles}),
    SettingName());

}  // namespace
}  // namespace korvalin::engine::testing
