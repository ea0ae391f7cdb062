// A scenario line's words: blanks, quotes, escapes and comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/design/scenarios.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::design {
namespace {

// Checks how scenarioWords cuts one line of text into the words that become a run's options. A
// table pairs each line with the exact words expected, and a second test passes unfinished quotes,
// which must throw UsageError instead of returning words.
struct WordsCase {
  const char *why;
  std::string line;
  std::vector<std::string> words;
};

TEST(ScenarioWords, SplitAsAShellWouldForTheOptionsOfARun) {
  // The \\n in the single-quoted case is a backslash and the letter n, not a newline. An empty
  // list means no words, whereas '' must still yield a second, empty word.
  const WordsCase cases[] = {
      {"a blank line is no scenario", "   \t ", {}},
      {"a comment line is no scenario", "# both step directions", {}},
      {"blanks and tabs separate", "--step 0:1@10\t--steps  300", {"--step", "0:1@10", "--steps", "300"}},
      {"a comment after the options", "--reference 2.9   # the largest", {"--reference", "2.9"}},
      {"# inside a word is part of it", "--block-path a#b", {"--block-path", "a#b"}},
      {"single quotes keep blanks and backslashes", "--block-path 'my model/PID \\n'", {"--block-path", "my model/PID \\n"}},
      {"double quotes keep blanks and # ", "--block-path \"a # b\"", {"--block-path", "a # b"}},
      {"a backslash escapes a blank", "--input my\\ signals.csv", {"--input", "my signals.csv"}},
      {"an empty quoted word is a word", "--block-path ''", {"--block-path", ""}},
  };
  for (const WordsCase &c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(scenarioWords(c.line), c.words);
  }
}

TEST(ScenarioWords, AQuoteLeftOpenIsAFault) {
  for (const char *line : {"--block-path 'open", "--block-path \"open"}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(scenarioWords(line), UsageError);
  }
}

}  // namespace
}  // namespace korvalin::sim::design
