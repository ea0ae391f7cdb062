// The module file the simulator loads: exactly the file it is given, and
// only when that file is a complete shared object for this platform.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "engine/module_library.h"

namespace korvalin::sim::testing {
namespace {

namespace fs = std::filesystem;

const std::string kModuleName = fs::path(KORVALIN_MODULE_PATH).filename().string();

#ifndef _WIN32
// The section headers close an ELF file, so every cut loses some header or
// segment; each one is refused without the loader touching the file.
TEST(ModuleFile, EveryCutOfTheModuleIsRefused) {
  const std::string whole = readFile(KORVALIN_MODULE_PATH);
  ScratchDirectory dir;
  const std::string path = dir.path(kModuleName).string();
  for (std::size_t cut = 0; cut < whole.size(); cut += cut < 4096 ? 61 : 1999) {
    dir.write(kModuleName, whole.substr(0, cut));
    EXPECT_NE(engine::moduleFormatFault(path), "") << "cut at " << cut;
  }
  dir.write(kModuleName, whole.substr(0, whole.size() - 1));
  EXPECT_NE(engine::moduleFormatFault(path), "");
  dir.write(kModuleName, whole);
  EXPECT_EQ(engine::moduleFormatFault(path), "");
}

TEST(ModuleFile, AnotherMachineOrTypeIsRefused) {
  const std::string whole = readFile(KORVALIN_MODULE_PATH);
  struct Case {
    const char *why;
    std::size_t at;
    std::string bytes;
    const char *fault;
  };
  const Case cases[] = {
      {"ARM", 18, std::string("\x28\x00", 2), "(another machine)"},
      {"32-bit class", 4, "\x01", "(another class)"},
      {"big-endian", 5, "\x02", "(another class)"},
      {"a program, not a shared object", 16, std::string("\x02\x00", 2), "it is not a shared object (ELF type 2)"},
      {"no program headers", 56, std::string("\x00\x00", 2), "it has no valid program headers"},
      {"program headers far out", 32, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8), "program headers lie beyond"},
      {"not ELF at all", 0, "#!/bin/sh\n", "it is not a 64-bit ELF shared object"},
  };
  ScratchDirectory dir;
  for (const Case &c : cases) {
    std::string patched = whole;
    patched.replace(c.at, c.bytes.size(), c.bytes);
    const std::string path = dir.write(kModuleName, patched);
    EXPECT_NE(engine::moduleFormatFault(path).find(c.fault), std::string::npos)
        << c.why << ": " << engine::moduleFormatFault(path);
  }
}
#endif

// What a file exports and imports decides whether it is a block, before the
// loader runs any of it: the built module with one name in its dynamic
// string table changed.
TEST(ModuleFile, AFileThatIsNotABlockBySymbolsIsRefused) {
  const std::string whole = readFile(KORVALIN_MODULE_PATH);
  struct Case {
    const char *why;
    std::string name;
    std::string patched;
    const char *fault;
  };
  const Case cases[] = {
      {"no entry point: some other library", std::string("mexFunction\0", 12), std::string("mexFunctiom\0", 12),
       "it exports no mexFunction, so it is not a module"},
      {"an exit hook would stay registered with the host after the file is closed",
       std::string("mexWarnMsgTxt\0", 14), std::string("mexAtExit\0Txt\0", 14),
       "it imports host services a block may not use: mexAtExit (registers a function for the host to call"},
      {"a lock would keep the module in the host", std::string("mexWarnMsgTxt\0", 14),
       std::string("mexLock\0MsgTxt\0", 14), "a block may not use: mexLock (keeps the module loaded in the host)"},
  };
  ScratchDirectory dir;
  EXPECT_EQ(engine::moduleSymbolFault(KORVALIN_MODULE_PATH), "");
  for (const Case &c : cases) {
    std::string patched = whole;
    std::size_t replaced = 0;
    for (std::size_t at = patched.find(c.name); at != std::string::npos; at = patched.find(c.name, at + 1)) {
      patched.replace(at, c.patched.size(), c.patched);
      ++replaced;
    }
    ASSERT_GT(replaced, 0u) << c.why;
    const std::string path = dir.write(kModuleName, patched);
    EXPECT_EQ(engine::moduleFormatFault(path), "") << c.why;
    EXPECT_NE(engine::moduleSymbolFault(path).find(c.fault), std::string::npos)
        << c.why << ": " << engine::moduleSymbolFault(path);
    std::string error;
    EXPECT_EQ(engine::openModuleLibrary(path, error), nullptr) << c.why;
    EXPECT_NE(error.find(c.fault), std::string::npos) << c.why << ": " << error;
  }
}

// A file that passed the checks once is not read again while it keeps its
// path, size and time of last writing; rewritten at the same path it is
// checked anew: cut short, or the same size with another time of writing.
TEST(ModuleFile, AFileRewrittenAfterItPassedIsCheckedAgain) {
  const std::string whole = readFile(KORVALIN_MODULE_PATH);
  ScratchDirectory dir;
  const std::string path = dir.write(kModuleName, whole);
  EXPECT_EQ(engine::moduleFault(path), "");
  EXPECT_EQ(engine::moduleFault(path), "");
  dir.write(kModuleName, whole.substr(0, whole.size() / 2));
  EXPECT_NE(engine::moduleFault(path), "") << "cut to half its size";
  std::string error;
  EXPECT_EQ(engine::openModuleLibrary(path, error), nullptr);

  dir.write(kModuleName, whole);
  EXPECT_EQ(engine::moduleFault(path), "");
  std::string patched = whole;
  const std::string entry("mexFunction\0", 12);
  for (std::size_t at = patched.find(entry); at != std::string::npos; at = patched.find(entry, at + 1)) {
    patched.replace(at, entry.size(), std::string("mexFunctiom\0", 12));
  }
  const auto written = fs::last_write_time(path);
  dir.write(kModuleName, patched);
  fs::last_write_time(path, written + std::chrono::seconds(1));
  EXPECT_NE(engine::moduleFault(path).find("exports no mexFunction"), std::string::npos)
      << "the same size, written later: " << engine::moduleFault(path);
}

// Cuts where the loader used to map past the end of the file and the
// process died of SIGBUS: now the model stops with a message.
TEST(ModuleFile, ACutShortModuleStopsTheRunWithAMessage) {
  const std::string whole = readFile(KORVALIN_MODULE_PATH);
  for (const std::size_t cut : {std::size_t{1000}, std::size_t{4096}, std::size_t{20000}, std::size_t{60000}}) {
    ScratchDirectory dir;
    const std::string path = dir.write(kModuleName, whole.substr(0, cut));
    const ProgramResult run = runSimulator({"--module", path, "--steps", "1"});
    EXPECT_EQ(run.exitStatus, 1) << "cut at " << cut << ": " << run.err;
    EXPECT_EQ(run.err.rfind("korvalin-sim: cannot load module \"" + path + "\": " + path + ": it is cut short", 0), 0u)
        << "cut at " << cut << ": " << run.err;
    EXPECT_EQ(run.out, "");
  }
}

#ifndef _WIN32
// A bare name is the file in the current directory, even when the loader's
// search path holds a module of that name: here the file in the current
// directory is not a module, and the one on the search path is.
TEST(ModuleFile, ABareNameIsTheFileInTheCurrentDirectory) {
  ScratchDirectory here, elsewhere;
  here.write(kModuleName, "not a module\n");
  fs::copy_file(KORVALIN_MODULE_PATH, elsewhere.path(kModuleName));
  const char *saved = std::getenv("LD_LIBRARY_PATH");
  const std::string savedPath = saved != nullptr ? saved : "";
  ::setenv("LD_LIBRARY_PATH", elsewhere.path("").string().c_str(), 1);
  const fs::path home = fs::current_path();
  fs::current_path(here.path(""));
  const ProgramResult run = runSimulator({"--module", kModuleName, "--steps", "1"});
  fs::current_path(home);
  if (saved != nullptr) {
    ::setenv("LD_LIBRARY_PATH", savedPath.c_str(), 1);
  } else {
    ::unsetenv("LD_LIBRARY_PATH");
  }
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("it is not a 64-bit ELF shared object"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}
#endif

}  // namespace
}  // namespace korvalin::sim::testing
