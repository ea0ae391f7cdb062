// Output files appear whole or not at all, and what is not a regular file
// (a pipe, a device) is written in place, never replaced by renaming.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "program_run.h"
#include "sim/io/output_file.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::testing {
namespace {

namespace fs = std::filesystem;

TEST(OutputFile, AppearsOnlyWhenCommitted) {
  ScratchDirectory dir;
  const std::string path = dir.path("out.csv").string();
  {
    OutputFile out(path);
    out.write("abc\n", 4);
    // Only the temporary file exists while the run goes on.
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(dir.names().size(), 1u);
    EXPECT_EQ(dir.names()[0].rfind("out.csv.tmp-", 0), 0u) << dir.names()[0];
    out.commit();
  }
  EXPECT_EQ(readFile(path), "abc\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.csv"});

  // A run that fails leaves the earlier file as it was.
  { OutputFile(path).write("partial", 7); }
  EXPECT_EQ(readFile(path), "abc\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.csv"});
}

// Symbolic links and named pipes are POSIX things.
#ifndef _WIN32
TEST(OutputFile, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  ScratchDirectory dir;
  fs::create_symlink("target.csv", dir.path("link.csv"));  // dangling until written
  for (const char *text : {"first\n", "second\n"}) {
    OutputFile out(dir.path("link.csv").string());
    out.write(text, std::char_traits<char>::length(text));
    out.commit();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path("link.csv"))));
    EXPECT_EQ(readFile(dir.path("target.csv")), text);
  }
}

TEST(OutputFile, WritesAPipeInPlace) {
  ScratchDirectory dir;
  const std::string fifo = dir.path("pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader first, so that opening the pipe for writing does not wait.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    OutputFile out(fifo);
    out.write("through\n", 8);
    out.commit();
  }
  char buffer[16] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 8);
  ::close(reader);
  EXPECT_EQ(std::string(buffer), "through\n");
  EXPECT_TRUE(fs::is_fifo(fs::status(fifo)));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"pipe"});
}

#endif

TEST(OutputFile, RefusesADirectory) {
  ScratchDirectory dir;
  EXPECT_THROW(OutputFile(dir.path("").string()), UsageError);
  EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace korvalin::sim::testing
