// The status line: rewritten in place on a terminal, cleared at the end,
// and nothing at all on a stream that is no terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/io/status_line.h"

namespace korvalin::sim::testing {
namespace {

// What the status line wrote to a stream, once it is gone.
std::string writtenBy(bool enabled, const char *const *texts, std::size_t count) {
  std::FILE *stream = std::tmpfile();
  if (stream == nullptr) return "no temporary file";
  {
    StatusLine line(stream, enabled);
    for (std::size_t i = 0; i < count; ++i) line.show(texts[i]);
  }
  std::rewind(stream);
  std::string written;
  for (int c; (c = std::fgetc(stream)) != EOF;) written += static_cast<char>(c);
  std::fclose(stream);
  return written;
}

TEST(StatusLine, EachTextReplacesTheLineAndTheEndClearsIt) {
  const char *const texts[] = {"step 1 of 2", "step 2 of 2"};
  EXPECT_EQ(writtenBy(true, texts, 2), "\r\033[Kstep 1 of 2\r\033[Kstep 2 of 2\r\033[K");
  // Nothing shown, nothing to clear.
  EXPECT_EQ(writtenBy(true, texts, 0), "");
}

TEST(StatusLine, AStreamThatIsNoTerminalGetsNothing) {
  const char *const texts[] = {"step 1 of 2"};
  EXPECT_EQ(writtenBy(false, texts, 1), "");
}

}  // namespace
}  // namespace korvalin::sim::testing
