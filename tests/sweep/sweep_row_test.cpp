// A sweep's row at width > 1: each figure is its worst element's, read
// against the per-element figures of the plain simulator's report of the
// same run, wraps included; the total of wraps has a column of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

// Runs one three-element sweep over two gains, then repeats each gain with the plain simulator and
// works out from its report what the sweep's row should say. Cells are found by column name, and
// numbers from both sides are brought to one text form before they are compared. Some figures are
// the largest over the elements, some are taken together from one chosen element, and some belong
// to the whole run. The test also demands that the chosen gains make two elements wrap by
// different counts, as the check of the wraps columns would prove little otherwise.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// An unknown column throws an error with its name, and a row too short for the column throws from
// at(), so an empty result means that the cell itself is empty.
std::string field(const CsvTable &table, std::size_t row, const std::string &name) {
  const auto at = static_cast<std::size_t>(std::find(table.names.begin(), table.names.end(), name) - table.names.begin());
  if (at >= table.names.size()) throw std::runtime_error("no column " + name);
  return table.rows.at(row).at(at);
}

// The worst element's figure as the report gives each element's: the
// largest, or none when any element has none (a time never reached).
std::optional<double> largestOf(const nlohmann::json &elements, const std::string &part, const std::string &name,
                                bool noneIsWorst) {
  // Stays empty until an element supplies a number, so a figure that is null throughout gives no
  // value rather than a zero.
  std::optional<double> largest;
  for (const nlohmann::json &element : elements) {
    const nlohmann::json &value = element[part][name];
    if (value.is_null()) {
      // An element with an overshoot was measured, so its missing time means the level was never
      // reached, which is worse than any number: times of 12, null and 30 give none. If the
      // overshoot is null as well, the element is passed over, and the result would be 30.
      if (noneIsWorst && element[part]["overshoot_percent"].is_number()) return std::nullopt;
      continue;
    }
    // Starting from minus infinity lets the first number win even when it is negative.
    largest = std::max(largest.value_or(-INFINITY), value.get<double>());
  }
  return largest;
}

// Seventeen significant digits tell any two different doubles apart, so equal texts mean equal
// values. No value becomes the empty text, just as the table leaves the cell empty.
std::string text(const std::optional<double> &value) {
  if (!value) return "";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", *value);
  return buffer;
}

// Parses the cell and prints it again, so the comparison is about the number and not its spelling:
// 0.5 and 5e-1 give the same text. An empty cell stays empty, as std::stod would throw on it.
std::string text(const CsvTable &table, std::size_t row, const std::string &name) {
  const std::string cell = field(table, row, name);
  return cell.empty() ? cell : text(std::stod(cell));
}

TEST(SweepRow, EveryFigureAtWidthThreeIsItsWorstElements) {
  ScratchDirectory dir;
  // Element 0 steps to 2 at step 5, element 1 at step 50, element 2 to -0.5
  // at step 20: at Kp 80, up = 80 e leaves Q24's range for the first two, for
  // different numbers of steps, and element 2 overshoots most.
  std::string profile = "r0,r1,r2\n";
  for (int k = 0; k < 100; ++k) {
    profile += std::string(k < 5 ? "0" : "2") + "," + (k < 50 ? "0" : "2") + "," + (k < 20 ? "0" : "-0.5") + "\n";
  }
  // Options shared by the sweep and the plain runs, so that the two differ in the gain alone. The
  // plain runs are given no --width; their three elements come from the three columns of the
  // profile.
  const std::vector<std::string> common{"--reference-file", dir.write("r.csv", profile), "--ki", "0.05", "--out-low",
                                        "-3", "--out-high", "3", "--compare-float"};
  const ProgramResult sweep = runSimulator(
      with({"sweep"}, with(common, {"--width", "3", "--kp", "20,80", "--output", dir.path("table.csv").string()})));
  ASSERT_EQ(sweep.exitStatus, 0) << sweep.err;
  const CsvTable table = parseCsv(readFile(dir.path("table.csv")));
  ASSERT_EQ(table.rows.size(), 2u);
  // Set once a row has elements 0 and 1 both wrapping, by different counts. Had one element
  // wrapped alone, the largest count and the total would be equal and a mix-up of the two columns
  // would go unseen.
  bool sawDifferentWraps = false;
  for (std::size_t row = 0; row < 2; ++row) {
    const std::string kp = row == 0 ? "20" : "80";
    // The second gain overwrites run.csv and run.json, so the report has to be read within the
    // same pass.
    const ProgramResult single =
        runSimulator(with(common, {"--kp", kp, "--output", dir.path("run.csv").string(), "--report",
                                   dir.path("run.json").string()}));
    ASSERT_EQ(single.exitStatus, 0) << single.err;
    const nlohmann::json report = nlohmann::json::parse(readFile(dir.path("run.json")));
    const nlohmann::json &elements = report["elements"];
    ASSERT_EQ(elements.size(), 3u);

    std::vector<std::int64_t> wraps;
    for (const nlohmann::json &element : elements) {
      std::int64_t sum = 0;
      // The report counts wraps separately for each place in the computation; their sum is the
      // element's count. Counts of 5, 3 and 0 would make wraps 5 and total_wraps 8.
      for (const auto &[place, count] : element["wraps"].items()) sum += count["count"].get<std::int64_t>();
      wraps.push_back(sum);
    }
    sawDifferentWraps = sawDifferentWraps || (wraps[0] != wraps[1] && wraps[0] > 0 && wraps[1] > 0);
    EXPECT_EQ(field(table, row, "wraps"), std::to_string(*std::max_element(wraps.begin(), wraps.end())))
        << "kp " << kp << ": the element that wrapped most";
    EXPECT_EQ(field(table, row, "total_wraps"), std::to_string(report["total_wraps"].get<std::int64_t>()))
        << "kp " << kp << ": the total over elements";

    // Every figure that is the largest over elements.
    for (const char *name : {"overshoot_percent", "iae", "peak_output"}) {
      EXPECT_EQ(text(table, row, name), text(largestOf(elements, "metrics", name, false))) << "kp " << kp << ": " << name;
    }
    // For times a missing value is the worst result, hence the true; in the other loops a null is
    // skipped.
    for (const char *name : {"rise_time", "settling_time"}) {
      EXPECT_EQ(text(table, row, name), text(largestOf(elements, "metrics", name, true))) << "kp " << kp << ": " << name;
    }
    for (const char *name : {"rms", "rms_lsb"}) {
      EXPECT_EQ(text(table, row, std::string("float_") + name), text(largestOf(elements, "float_difference", name, false)))
          << "kp " << kp << ": float " << name;
    }
    // Steps at the upper and the lower limit are added within an element before the largest is
    // taken, so two elements' steps are never mixed.
    std::int64_t atLimit = 0;
    std::size_t farthest = 0, largestDifference = 0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const nlohmann::json &limits = elements[i]["limits"];
      atLimit = std::max(atLimit, limits["steps_at_upper"].get<std::int64_t>() + limits["steps_at_lower"].get<std::int64_t>());
      // The size of the error decides, not its sign, because element 2 heads for a negative target
      // and can miss it in either direction. The strict comparison keeps the lower index on a tie.
      const auto error = [&](std::size_t e) { return std::fabs(elements[e]["metrics"]["steady_state_error"].get<double>()); };
      if (error(i) > error(farthest)) farthest = i;
      const auto difference = [&](std::size_t e) { return std::fabs(elements[e]["float_difference"]["largest"].get<double>()); };
      if (difference(i) > difference(largestDifference)) largestDifference = i;
    }
    EXPECT_EQ(field(table, row, "steps_at_limit"), std::to_string(atLimit)) << "kp " << kp;
    // The error and the final value of one element, the one farthest from its target.
    const nlohmann::json &worst = elements[farthest]["metrics"];
    // The element was chosen by magnitude, but the cell keeps the sign. The final value comes from
    // that same element, so the two cells describe one response, even if another element ended
    // higher.
    EXPECT_EQ(text(table, row, "steady_state_error"), text(worst["steady_state_error"].get<double>())) << "kp " << kp;
    EXPECT_EQ(text(table, row, "final_value"), text(worst["final_value"].get<double>())) << "kp " << kp;
    const nlohmann::json &differs = elements[largestDifference]["float_difference"];
    EXPECT_EQ(text(table, row, "float_largest"), text(differs["largest"].get<double>())) << "kp " << kp;
    // Taken from the element with the largest difference in real units, so that both cells
    // describe the same difference.
    EXPECT_EQ(text(table, row, "float_largest_lsb"), text(differs["largest_lsb"].get<double>())) << "kp " << kp;
    // Headroom and warnings are given once for the whole run, so there is nothing to reduce over
    // elements.
    EXPECT_EQ(field(table, row, "headroom_bits"), std::to_string(report["headroom"]["bits"].get<int>())) << "kp " << kp;
    EXPECT_EQ(field(table, row, "warnings"), std::to_string(report["warnings"].size())) << "kp " << kp;
  }
  // Checked after both gains because one row is enough: at Kp 20 an error of 2 gives 40, within
  // Q24's range of 128, while at Kp 80 it gives 160.
  EXPECT_TRUE(sawDifferentWraps) << "the grid must hold a run in which two elements wrap, differently often";
}

}  // namespace
}  // namespace korvalin::sim::testing
