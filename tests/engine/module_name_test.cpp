// The model name the host derives from the module file it loads.
#include <gtest/gtest.h>

#include "engine/module_library.h"

namespace korvalin::engine {
namespace {

struct NameCase {
  const char *path;
  const char *name;
  const char *why;
};

const NameCase kNameCases[] = {
    {"build/korvalin.mexa64", "korvalin", "the built module"},
    {"korvalin.mexw32", "korvalin", "no directory; the Windows extension"},
    {"/tmp/x.y/korvalin.mexa64", "korvalin", "a dot in a directory is not an extension"},
    {"/tmp/korvalin", "korvalin", "no extension"},
    {"/tmp/korvalin.v2.mexa64", "korvalin.v2", "only the last extension goes"},
    {"/tmp/.korvalin", ".korvalin", "a leading dot begins the name"},
    {"/tmp/pid.mexa64", "pid", "a renamed copy keeps its new name"},
};

TEST(ModuleName, IsTheFileNameWithoutDirectoryAndExtension) {
  for (const NameCase &c : kNameCases) EXPECT_EQ(moduleNameOf(c.path), c.name) << c.path << ": " << c.why;
}

TEST(ModuleLibrary, RefusesAMissingFileWithTheLoadersReason) {
  std::string error;
  EXPECT_EQ(openModuleLibrary("/nonexistent/korvalin.mexa64", error), nullptr);
  EXPECT_NE(error.find("/nonexistent/korvalin.mexa64"), std::string::npos) << error;
}

TEST(ModuleLibrary, FindsTheBuiltModulesEntryPoint) {
  std::string error;
  const std::unique_ptr<ModuleLibrary> library = openModuleLibrary(KORVALIN_MODULE_PATH, error);
  ASSERT_NE(library, nullptr) << error;
  EXPECT_NE(library->findMexFunction(), nullptr);
}

}  // namespace
}  // namespace korvalin::engine
