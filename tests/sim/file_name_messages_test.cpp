// A file's name in a message is text from outside: every command shows it
// quoted and escaped, so that a name holding terminal controls cannot
// retitle or clear the terminal that reads the message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "sim/text/quoted_text.h"

namespace korvalin::sim::testing {
namespace {

namespace fs = std::filesystem;

// A name that sets the terminal's title and rings its bell when shown raw.
const std::string kHostile = "t\x1b]0;owned\x07";

struct Case {
  const char *why;
  std::vector<std::string> arguments;  // "@F" is the file's name, "@D" its folder, "@P" a plain file
  std::string file;                    // relative to the scratch folder; the name the message must show
  const char *what;                    // a part of the message beside the name
  bool posixOnly = false;              // the case makes a file of the hostile name, which Windows forbids
  bool engineQuoted = false;           // the engine's own message, its quotes around the name escaped
};

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FileNameMessages, EveryCommandShowsAFileNameQuotedAndEscaped) {
  const std::string missingFolder = kHostile + "/x";
  const Case cases[] = {
      {"an input that is not there", {"--input", "@F"}, kHostile + ".csv", "cannot open input "},
      {"an output in a folder that is not there", {"--output", "@F"}, missingFolder + ".csv", "cannot create output "},
      {"a plot in a folder that is not there", {"--plot", "@F"}, missingFolder + ".svg", "cannot create output "},
      {"a plot that is not SVG", {"--plot", "@F"}, kHostile + ".png", "does not end in .svg"},
      {"a report in a folder that is not there", {"--report", "@F"}, missingFolder + ".json", "cannot create output "},
      {"a golden header in a folder that is not there", {"--golden", "@F"}, missingFolder + ".h", "cannot create output "},
      {"a module that is not there", {"--module", "@F"}, kHostile + ".mex", "--module: no module file at "},
      {"a module that is no module", {"--module", "@F"}, kHostile + ".bin", "cannot load module ", true, true},
      {"a reference file that is not there", {"--reference-file", "@F"}, kHostile + ".csv", "--reference-file"},
      {"a golden header to verify that is not there", {"verify", "@P", "--golden-header", "@F"}, kHostile + ".h", "--golden-header"},
      {"a sweep's input that is not there", {"sweep", "--kp", "1", "--input", "@F"}, kHostile + ".csv", "input "},
      {"a sweep's table in a folder that is not there", {"sweep", "--kp", "1", "--steps", "2", "--output", "@F"},
       missingFolder + ".csv", "cannot create output "},
      {"a sweep's runs folder that cannot be made", {"sweep", "--kp", "1", "--steps", "2", "--runs-dir", "@F"},
       "plain/" + kHostile, "--runs-dir: cannot make ", false},
      {"a report every run would write", {"sweep", "--kp", "1,2", "--report", "@F"}, kHostile + ".json",
       "would be written by every run"},
      {"a table that is a per-run file", {"sweep", "--kp", "1", "--steps", "2", "--runs-dir", "@D", "--output", "@F"},
       kHostile + "/run-0.csv", "name the same file", true},
      {"a design's scenarios that are not there", {"design", "--scenarios", "@F"}, kHostile + ".txt", "--scenarios: cannot read "},
      {"a design's plot that is not SVG", {"design", "--plot", "@F"}, kHostile + ".png", "does not end in .svg"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
#ifdef _WIN32
    if (c.posixOnly) continue;
#endif
    ScratchDirectory dir;
    dir.write("plain", "a file where a folder is wanted\n");
    const std::string file = dir.path(c.file).string();
    if (c.posixOnly) {
      fs::create_directories(fs::path(file).parent_path());
      if (c.file.ends_with(".bin")) dir.write(c.file, "no module\n");
    }
    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments) {
      arguments.push_back(argument == "@F"   ? file
                          : argument == "@D" ? fs::path(file).parent_path().string()
                          : argument == "@P" ? dir.path("plain").string()
                                             : argument);
    }
    ProgramResult run = runSimulator(arguments);
    std::erase(run.err, '\r');
    EXPECT_NE(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find(c.engineQuoted ? printableText(file) : quotedFileName(file)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.what), std::string::npos) << run.err;
    for (const std::string &line : linesOf(run.err)) EXPECT_TRUE(isPrintableText(line)) << line;
  }
}

// The block's own messages name its path, which is any text the command
// line gave; every line of them reaches the terminal escaped.
TEST(FileNameMessages, TheBlocksMessagesShowItsPathEscaped) {
  for (const char *command : {"", "sweep"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> arguments{"--block-path", "pid" + kHostile, "--fraction-length", "30", "--steps", "2"};
    if (*command != '\0') arguments.insert(arguments.begin(), command);
    ProgramResult run = runSimulator(arguments);
    std::erase(run.err, '\r');
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find("pid" + printableText(kHostile)), std::string::npos) << run.err;
    for (const std::string &line : linesOf(run.err)) EXPECT_TRUE(isPrintableText(line)) << line;
  }
}

TEST(FileNameMessages, ALongNameIsShownWhole) {
  const std::string name = std::string(120, 'n') + ".csv";
  EXPECT_EQ(quotedFileName(name), "'" + name + "'");
  EXPECT_EQ(quotedFileName("a'b\\c\x1b"), "'a\\'b\\\\c\\x1b'");
  EXPECT_EQ(quotedFileName(std::string(500, 'n')), "'" + std::string(400, 'n') + "...'");
}

}  // namespace
}  // namespace korvalin::sim::testing
