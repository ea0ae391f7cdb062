// The values one swept option takes: a list "0.1,0.2,0.5", an inclusive
// range "START:STOP:STEP", or a list of both ("1,2:4:1"). Ranges are exact
// in decimal: "0.1:0.5:0.1" is computed on the decimal digits, not on
// doubles, and gives 0.1, 0.2, 0.3, 0.4 and 0.5, each read as a double only
// at the end (so 0.3 is the double nearest 0.3, never 0.30000000000000004).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::sim::sweep {

struct GridValue {
  std::string text;  // the value as the sweep prints it and the run reads it
  double value;
};

// A range with more values than this is refused: it would be a slip of the
// keyboard (a step of 1e-9), and the run-count limit refuses the grid anyway.
inline constexpr std::size_t kMaxAxisValues = 1000000;

// The values in the order written; a range counts from START towards STOP
// in steps of STEP and stops at the last value not beyond STOP. Duplicates
// stay. Throws UsageError naming the option and the text for an empty list
// or item, a number that is not a finite decimal, a zero step, a step whose
// sign leads away from STOP, or more than kMaxAxisValues values.
std::vector<GridValue> parseRealValues(std::string_view option, std::string_view text);

// The same, every value an integer within [low, high].
std::vector<GridValue> parseIntegerValues(std::string_view option, std::string_view text, std::int64_t low,
                                          std::int64_t high, std::string_view expected);

}  // namespace korvalin::sim::sweep
