// Lists and ranges of swept values: exact decimal ranges, and every fault
// named with its option and value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/sweep/grid_values.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {
namespace {

// Comparing texts tells apart what comparing doubles would not: -0 from 0, or 0.10 from its
// shortest form 0.1.
std::vector<std::string> textsOf(const std::vector<GridValue> &values) {
  std::vector<std::string> texts;
  for (const GridValue &value : values) texts.push_back(value.text);
  return texts;
}

// A text and the values it must give, in order; the reason is printed when they differ.
struct GoodCase {
  const char *text;
  std::vector<std::string> expected;
  const char *why;
};

TEST(GridValues, ListsAndRangesGiveTheirValuesInOrder) {
  const std::vector<GoodCase> cases{
      {"0.5", {"0.5"}, "a single value"},
      {"0.1,0.2,0.5", {"0.1", "0.2", "0.5"}, "a list"},
      {"0.1:0.5:0.1", {"0.1", "0.2", "0.3", "0.4", "0.5"}, "summing doubles would give 0.30000000000000004 and miss 0.5"},
      {"0:1:0.1", {"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"}, "eleven values, 1 included"},
      {"1:0:-0.25", {"1", "0.75", "0.5", "0.25", "0"}, "a falling range"},
      {"0:1:0.3", {"0", "0.3", "0.6", "0.9"}, "stops at the last value not beyond STOP"},
      {"2:2:1", {"2"}, "START equal to STOP"},
      {"2:2:-1", {"2"}, "START equal to STOP, any sign of step"},
      {"-1e-3:1e-3:5e-4", {"-0.001", "-5e-04", "0", "5e-04", "0.001"}, "exponents; the shortest text"},
      {"1,2:4:1,0.5", {"1", "2", "3", "4", "0.5"}, "a list holding a range"},
      {"0.10,+3,-0", {"0.1", "3", "-0"}, "values print in their shortest form"},
      {"1,1", {"1", "1"}, "duplicates stay"},
      {"0:3e307:1e307", {"0", "1e+307", "2e+307", "3e+307"}, "a zero START sets no exponent: 0 is 0 at any"},
      {"-2e300:0:1e300", {"-2e+300", "-1e+300", "0"}, "nor a zero STOP"},
      {"123456789.123456789:123456789.12345679:0.000000001",
       {"123456789.12345679", "123456789.12345679"}, "18 digits counted exactly; the doubles may coincide"},
  };
  for (const GoodCase &c : cases) {
    // The option's name matters only to the messages of faults, so one name serves all these
    // cases.
    EXPECT_EQ(textsOf(parseRealValues("--kp", c.text)), c.expected) << c.text << ": " << c.why;
  }
}

// The values are checked here as doubles, since a correct text could still stand beside a double
// that is off in its last bit.
TEST(GridValues, RangeValuesAreTheDoublesNearestTheDecimals) {
  const std::vector<GridValue> values = parseRealValues("--ki", "0.1:0.9:0.1");
  ASSERT_EQ(values.size(), 9u);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Nine values keep i + 1 to one digit, so the expected text runs from 0.1 to 0.9. At i = 2 it
    // is 0.3, which a running sum of 0.1 would miss by one last bit. The comparison is exact on
    // purpose.
    EXPECT_EQ(values[i].value, std::stod("0." + std::to_string(i + 1))) << i;
  }
}

TEST(GridValues, IntegerValues) {
  // The two numbers are the bounds that each value must keep to, and the last text is used in the
  // messages of faults, so with good values its content does not matter.
  EXPECT_EQ(textsOf(parseIntegerValues("--fraction-length", "20:28:4,30", -100, 100, "x")),
            (std::vector<std::string>{"20", "24", "28", "30"}));
  // After 8, 5 and 2 the next value would be -1, beyond STOP, so the range ends at 2 without
  // reaching 1.
  EXPECT_EQ(textsOf(parseIntegerValues("--width", "8:1:-3", 1, 100, "x")), (std::vector<std::string>{"8", "5", "2"}));
}

// A text that must be refused, with the whole message expected; the flag chooses the integer
// parser or the real one.
struct BadCase {
  const char *option;
  const char *text;
  bool integers;
  const char *message;
};

TEST(GridValues, FaultsNameTheOptionAndTheValue) {
  // The values of a range are counted before they are accepted: 0:1:1e-7 would give 10000001,
  // above the limit of 1000000. Integer ranges are also held to their bounds, and 0:4:1 fails
  // because its START is below 1, though its other values are allowed.
  const std::vector<BadCase> cases{
      {"--kp", "", false, "--kp: '' is an empty list"},
      {"--kp", "0.1,,0.2", false, "--kp: '0.1,,0.2' has an empty item in its list"},
      {"--kp", "0.1,", false, "--kp: '0.1,' has an empty item in its list"},
      {"--ki", "0.1:0.5:0", false, "--ki: '0.1:0.5:0' has a step of zero"},
      {"--ki", "0.5:0.1:0.1", false, "--ki: '0.5:0.1:0.1' has a step whose sign leads away from STOP"},
      {"--ki", "0.1:0.5:-0.1", false, "--ki: '0.1:0.5:-0.1' has a step whose sign leads away from STOP"},
      {"--kd", "1:2", false, "--kd: '1:2' is not a range START:STOP:STEP"},
      {"--kd", "1:2:3:4", false, "--kd: '1:2:3:4' is not a range START:STOP:STEP"},
      {"--kd", "a:2:1", false,
       "--kd: 'a:2:1' is not a range START:STOP:STEP of decimal numbers (at most 18 significant digits each)"},
      {"--kd", "abc", false, "--kd: 'abc' is not a finite real number"},
      {"--kd", "inf", false, "--kd: 'inf' is not a finite real number"},
      {"--kd", "0:1:1e-7", false, "--kd: '0:1:1e-7' gives more than 1000000 values"},
      {"--kd", "1e-30:1e30:1", false, "--kd: '1e-30:1e30:1' spans too many decimal places to be counted exactly"},
      // STOP - START is -2^63, whose quotient by -1 has no 64-bit integer.
      {"--kd", "9223372036854775807:-1:-1", false, "--kd: '9223372036854775807:-1:-1' gives more than 1000000 values"},
      {"--width", "0:4:1", true, "--width: '0:4:1' reaches beyond a width of 1 or more"},
      {"--width", "0", true, "--width: '0' is not a width of 1 or more"},
      {"--width", "1:4:0", true, "--width: '1:4:0' has a step of zero"},
      {"--width", "1.5", true, "--width: '1.5' is not a width of 1 or more"},
  };
  for (const BadCase &c : cases) {
    try {
      if (c.integers) {
        // The bounds are those of a positive 32-bit int. The last text completes the messages,
        // after 'is not' for a single value and after 'reaches beyond' for a range, so it has to
        // read well in both places.
        parseIntegerValues(c.option, c.text, 1, 2147483647, "a width of 1 or more");
      } else {
        parseRealValues(c.option, c.text);
      }
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const UsageError &error) {
      // The whole message is compared, so any change to its wording has to be made here too.
      EXPECT_EQ(std::string(error.what()), c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace korvalin::sim::sweep
